// IoErr: why the last DOS call failed, in the platform's error numbers.
#include <cerrno>

#include "platform/dos/dos_host.h"

namespace {

// One slot for the whole program, not per thread; a code stays until SetIoErr or dosFailWithErrno
// replaces it.
LONG lastIoError = 0;

LONG fromHostErrno(int hostErrno) {
    switch (hostErrno) {
    case ENOMEM: return ERROR_NO_FREE_STORE;
    case EBUSY:
    case ETXTBSY: return ERROR_OBJECT_IN_USE;
    case EEXIST: return ERROR_OBJECT_EXISTS;
    case ENOENT: return ERROR_OBJECT_NOT_FOUND;
    case EFBIG: return ERROR_OBJECT_TOO_LARGE;
    case ENAMETOOLONG:
    case EINVAL: return ERROR_INVALID_COMPONENT_NAME;
    // openHostStream passes EISDIR itself when fstat shows a directory, so opening one reports the
    // wrong type.
    case ENOTDIR:
    case EISDIR: return ERROR_OBJECT_WRONG_TYPE;
    case EROFS: return ERROR_DISK_WRITE_PROTECTED;
    case EXDEV: return ERROR_RENAME_ACROSS_DEVICES;
    case ENOTEMPTY: return ERROR_DIRECTORY_NOT_EMPTY;
    case ELOOP: return ERROR_TOO_MANY_LEVELS;
    case ESPIPE: return ERROR_SEEK_ERROR;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM: return ERROR_WRITE_PROTECTED;
    // Any value not listed, such as EIO or even 0, ends here.
    default: return ERROR_NOT_A_DOS_DISK;
    }
}

}  // namespace

LONG IoErr() { return lastIoError; }

// Hands back the replaced code, so a caller can restore it after other calls.
LONG SetIoErr(LONG code) {
    const LONG previous = lastIoError;
    lastIoError = code;
    return previous;
}

// Pass errno before another host call can change it, as FlushVolume does by saving it ahead of
// close.
bool dosFailWithErrno(int hostErrno) {
    lastIoError = fromHostErrno(hostErrno);
    return false;
}
