// Exclusive locks of directories: a host advisory lock on the locked directory's own descriptor.
#include <cerrno>

#include <sys/file.h>

#include "platform/dos/dos_host.h"

bool dosLockExclusively(int fd, bool isDirectory) {
    // A file's lock holds no descriptor that could carry the host's lock.
    if (!isDirectory) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return false;
    }
    // The lock belongs to this descriptor alone, so a second exclusive lock in this process is
    // refused as another process's would be; LOCK_NB answers at once instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    switch (errno) {
    case EWOULDBLOCK: SetIoErr(ERROR_OBJECT_IN_USE); return false;
    // Network file systems may refuse the lock of a directory, or keep no locks at all.
    case ENOLCK:
    case EOPNOTSUPP:
    case EBADF:
    case EINVAL: SetIoErr(ERROR_ACTION_NOT_KNOWN); return false;
    default: return dosFailWithErrno(errno);
    }
}
