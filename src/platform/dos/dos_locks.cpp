// Locks, directory walks and the current directory, on host descriptors.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_host.h"

namespace {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

enum class WalkState { NotStarted, Walking, Finished };

struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DirectoryId&) const = default;
};

// The directories whose Examine/ExNext walk is under way; a link back into one of them is a cycle.
std::vector<DirectoryId>& openWalks() {
    static std::vector<DirectoryId> walks;
    return walks;
}

bool walkIsOpen(const DirectoryId& id) {
    const auto& walks = openWalks();
    return std::find(walks.begin(), walks.end(), id) != walks.end();
}

}  // namespace

struct FileLock {
    UniqueFd fd;
    std::string lockedBy;  // the host path it was locked by, when the descriptor cannot tell its name
    std::optional<std::string> name;  // the last component of the host path, read once Examine needs it
    DirectoryId id;
    bool isDirectory = false;
    WalkState walk = WalkState::NotStarted;
    std::unique_ptr<DIR, DirCloser> stream;

    ~FileLock() { endWalk(WalkState::NotStarted); }

    void endWalk(WalkState next) {
        if (walk == WalkState::Walking) {
            auto& walks = openWalks();
            auto found = std::find(walks.begin(), walks.end(), id);
            if (found != walks.end()) walks.erase(found);
        }
        stream.reset();
        walk = next;
    }

    // A walk reads through its own descriptor, so the lock's descriptor stays untouched.
    bool beginWalk() {
        endWalk(WalkState::NotStarted);
        int walkFd = ::openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (walkFd < 0) return false;
        stream.reset(fdopendir(walkFd));
        if (!stream) {
            ::close(walkFd);
            return false;
        }
        openWalks().push_back(id);
        walk = WalkState::Walking;
        return true;
    }
};

std::string dosHostPathOfDescriptor(int fd) {
    std::string resolved(4096, '\0');
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), resolved.data(), resolved.size() - 1);
    resolved.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return resolved;
}

namespace {

// The object's own name, read back from the descriptor so that "", "." and ".." name what they mean.
std::string nameOfDescriptor(int fd, const std::string& path) {
    std::string resolved = dosHostPathOfDescriptor(fd);
    if (resolved.empty()) resolved = path;
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    // The root of the host is the system volume.
    if (resolved == "/") return "SYS";
    size_t slash = resolved.rfind('/');
    return slash == std::string::npos ? resolved : resolved.substr(slash + 1);
}

// A lock that takes over the descriptor fd of the object status describes.
FileLock* newLock(int fd, const struct stat& status, const std::string& path) {
    auto lock = std::make_unique<FileLock>();
    lock->fd = UniqueFd(fd);
    lock->id = {status.st_dev, status.st_ino};
    lock->isDirectory = S_ISDIR(status.st_mode);
    lock->lockedBy = path;
    return lock.release();
}

// A lock that takes over the descriptor fd; null (the descriptor closed) when it cannot be examined.
FileLock* lockDescriptor(int fd, const std::string& path) {
    struct stat status{};
    if (fstat(fd, &status) != 0) {
        dosFailWithErrno(errno);
        ::close(fd);
        return nullptr;
    }
    // Only a lock taken without following the name's link can be on the link itself.
    if (S_ISLNK(status.st_mode)) {
        SetIoErr(ERROR_IS_SOFT_LINK);
        ::close(fd);
        return nullptr;
    }
    return newLock(fd, status, path);
}

// The last component of a host path, trailing '/' aside, when it is a plain name; empty for the
// root, "." and "..", whose names only the descriptor can tell.
std::string plainLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last == "." || last == ".." || last == "/" ? std::string() : std::string(last);
}

// The lock of a path within atFd whose last component is a plain name and no link, with that name
// as the object's own; null when the path needs the lookup that follows a link (nothing else changed).
FileLock* lockPlainName(int atFd, const std::string& path) {
    const std::string name = plainLastComponent(path);
    if (name.empty()) return nullptr;
    // A trailing '/' asks for a directory, and would follow a link in the last component.
    const size_t end = path.find_last_not_of('/');
    const bool mustBeDirectory = end + 1 != path.size();
    const std::string object = path.substr(0, end + 1);
    int fd = ::openat(atFd, object.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOTDIR && !mustBeDirectory)
        fd = ::openat(atFd, object.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat status{};
    if (fstat(fd, &status) != 0 || S_ISLNK(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FileLock* lock = newLock(fd, status, path);
    lock->name = name;
    return lock;
}

// A directory is opened for reading so that it can be walked; one that may not be read only as
// a place, which still tells where it lies.
int openDirectory(int atFd, const char* path) {
    int fd = ::openat(atFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::openat(atFd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// The lock of a path within atFd (AT_FDCWD: a host path) of the type asked for; linkFlags
// O_NOFOLLOW takes the last component as it is, a link included.
FileLock* lockHostPath(int atFd, const std::string& path, LONG type, int linkFlags = 0) {
    // Most names are no link, and their locks need not read back what the name leads to.
    FileLock* lock = lockPlainName(atFd, path);
    if (lock == nullptr) {
        int fd = ::openat(atFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | linkFlags);
        if (fd < 0 && errno == ENOTDIR) fd = ::openat(atFd, path.c_str(), O_PATH | O_CLOEXEC | linkFlags);
        if (fd < 0) {
            dosFailWithErrno(errno);
            return nullptr;
        }
        lock = lockDescriptor(fd, path);
    }
    if (lock != nullptr && type == EXCLUSIVE_LOCK && !dosLockExclusively(lock->fd.get(), lock->isDirectory)) {
        UnLock(lock);
        return nullptr;
    }
    return lock;
}

// The descriptor of directory and the entry name in it, both checked as the calls on entries want them.
bool entryOf(FileLock* directory, const char* name, int& atFd) {
    atFd = dosDirectoryDescriptor(directory);
    return atFd >= 0 && dosIsEntryName(name);
}

struct CurrentDirectory {
    UniqueFd startFd{::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    FileLock* current = nullptr;  // null while the start directory is current
};

// Built during static initialisation, so the start directory is the one the process began in.
CurrentDirectory& currentDirectory() {
    static CurrentDirectory state;
    return state;
}
[[maybe_unused]] const CurrentDirectory& startDirectoryAtLoad = currentDirectory();

}  // namespace

LONG dosEntryType(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return ST_USERDIR;
    if (S_ISREG(status.st_mode)) return ST_FILE;
    return 0;
}

void dosFillFileInfo(FileInfoBlock* fib, const std::string& name, const struct stat& status) {
    fib->fib_DirEntryType = dosEntryType(status);
    std::memset(fib->fib_FileName, 0, sizeof fib->fib_FileName);
    std::strncpy(fib->fib_FileName, name.c_str(), sizeof fib->fib_FileName - 1);
    if (fib->fib_DirEntryType == ST_FILE)
        fib->fib_Size = static_cast<QUAD>(status.st_size);
    else
        fib->fib_Size = 0;
    fib->fib_Date = dosDateFromHostTime(status.st_mtim);
}

FileLock* Lock(CONST_STRPTR name, LONG type) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) return nullptr;
    return lockHostPath(AT_FDCWD, *host, type);
}

FileLock* LockNoLink(CONST_STRPTR name, LONG type) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) return nullptr;
    return lockHostPath(AT_FDCWD, *host, type, O_NOFOLLOW);
}

void UnLock(FileLock* lock) {
    if (lock == nullptr) return;
    if (currentDirectory().current == lock) currentDirectory().current = nullptr;
    delete lock;
}

BOOL NameFromLock(FileLock* lock, STRPTR buffer, LONG length) {
    if (lock == nullptr || buffer == nullptr || length <= 0) return false;
    std::string name = dosHostPathOfDescriptor(lock->fd.get());
    if (name.empty()) name = lock->lockedBy;
    if (name.size() >= static_cast<size_t>(length)) {
        SetIoErr(ERROR_OBJECT_TOO_LARGE);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

BOOL Examine(FileLock* lock, FileInfoBlock* fib) {
    if (lock == nullptr || fib == nullptr) return false;
    struct stat status{};
    if (fstat(lock->fd.get(), &status) != 0) return false;
    if (!lock->name) lock->name = nameOfDescriptor(lock->fd.get(), lock->lockedBy);
    dosFillFileInfo(fib, *lock->name, status);
    // The walk opens its directory at the first ExNext: most Examines only ask what an object is.
    lock->endWalk(lock->isDirectory ? WalkState::NotStarted : WalkState::Finished);
    return true;
}

BOOL ExNext(FileLock* lock, FileInfoBlock* fib) {
    if (lock == nullptr || fib == nullptr || !lock->isDirectory) return false;
    if (lock->walk == WalkState::Finished) return false;
    if (lock->walk == WalkState::NotStarted && !lock->beginWalk()) {
        lock->endWalk(WalkState::Finished);
        return false;
    }
    for (;;) {
        errno = 0;
        dirent* entry = readdir(lock->stream.get());
        if (entry == nullptr) {
            lock->endWalk(WalkState::Finished);
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const int dirFd = dirfd(lock->stream.get());
        struct stat linkStatus{};
        if (fstatat(dirFd, entry->d_name, &linkStatus, AT_SYMLINK_NOFOLLOW) != 0) continue;
        struct stat status = linkStatus;
        if (S_ISLNK(linkStatus.st_mode) && fstatat(dirFd, entry->d_name, &status, 0) != 0) {
            dosFillFileInfo(fib, entry->d_name, linkStatus);
            fib->fib_DirEntryType = 0;
            return true;
        }
        dosFillFileInfo(fib, entry->d_name, status);
        if (S_ISLNK(linkStatus.st_mode) && fib->fib_DirEntryType != 0)
            fib->fib_DirEntryType = fib->fib_DirEntryType > 0 ? ST_LINKDIR : ST_LINKFILE;
        // A directory already being walked higher up is reached through a link: walking it again would never end.
        if (S_ISDIR(status.st_mode) && walkIsOpen({status.st_dev, status.st_ino})) fib->fib_DirEntryType = 0;
        return true;
    }
}

BOOL Info(FileLock* lock, InfoData* info) {
    if (lock == nullptr || info == nullptr) return false;
    const std::string path = dosHostPathOfDescriptor(lock->fd.get());
    if (path.empty()) return false;
    info->id_DiskState = lock->isDirectory && ::access(path.c_str(), W_OK) == 0 ? ID_VALIDATED : ID_WRITE_PROTECTED;
    return true;
}

FileLock* ParentDir(FileLock* lock) {
    if (lock == nullptr) return nullptr;
    int fd = -1;
    if (lock->isDirectory) {
        fd = openDirectory(lock->fd.get(), "..");
    } else {
        // A file's descriptor cannot be asked for "..": its own resolved path names its directory.
        const std::string path = dosHostPathOfDescriptor(lock->fd.get());
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) fd = openDirectory(AT_FDCWD, slash == 0 ? "/" : path.substr(0, slash).c_str());
    }
    if (fd < 0) {
        dosFailWithErrno(errno);
        return nullptr;
    }
    FileLock* parent = lockDescriptor(fd, "..");
    // Only the root is its own parent.
    if (parent != nullptr && parent->id == lock->id) {
        UnLock(parent);
        SetIoErr(0);
        return nullptr;
    }
    return parent;
}

LONG SameLock(FileLock* first, FileLock* second) {
    if (first == nullptr || second == nullptr) return LOCK_DIFFERENT;
    if (first->id == second->id) return LOCK_SAME;
    return first->id.device == second->id.device ? LOCK_SAME_VOLUME : LOCK_DIFFERENT;
}

APTR AllocDosObject(ULONG type, const TagItem* tags) {
    if (type != DOS_FIB) return nullptr;
    return new FileInfoBlock();
}

void FreeDosObject(ULONG type, APTR object) {
    if (type == DOS_FIB) delete static_cast<FileInfoBlock*>(object);
}

FileLock* CurrentDir(FileLock* lock) {
    CurrentDirectory& state = currentDirectory();
    const int fd = lock != nullptr ? lock->fd.get() : state.startFd.get();
    if (::fchdir(fd) != 0) {
        dosFailWithErrno(errno);
        return nullptr;
    }
    FileLock* previous = std::exchange(state.current, lock);
    if (previous == nullptr) SetIoErr(0);
    return previous;
}

FileLock* GetCurrentDir() { return currentDirectory().current; }


FileLock* CreateDir(CONST_STRPTR name) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) {
        SetIoErr(ERROR_DIR_NOT_FOUND);
        return nullptr;
    }
    if (::mkdir(host->c_str(), 0777) != 0) {
        dosFailWithErrno(errno);
        return nullptr;
    }
    return lockHostPath(AT_FDCWD, *host, SHARED_LOCK);
}

FileLock* CreateDirTree(CONST_STRPTR path) {
    std::optional<std::string> host = dosResolveName(path);
    if (!host || host->empty()) return nullptr;
    const std::string& target = *host;
    for (size_t end = target.find('/', 1);; end = target.find('/', end + 1)) {
        std::string level = target.substr(0, end);
        if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            dosFailWithErrno(errno);
            return nullptr;
        }
        if (end == std::string::npos) break;
    }
    FileLock* lock = lockHostPath(AT_FDCWD, target, SHARED_LOCK);
    if (lock != nullptr && !lock->isDirectory) {
        UnLock(lock);
        return nullptr;
    }
    return lock;
}

BOOL DeleteFile(CONST_STRPTR name) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) return false;
    // Most names deleted are files, or not there at all: one call each. Of a directory, unlink
    // says so, and rmdir removes it.
    if (::unlink(host->c_str()) == 0) return true;
    if (errno != EISDIR) return dosFailWithErrno(errno);
    if (::rmdir(host->c_str()) != 0) return dosFailWithErrno(errno);
    return true;
}

BOOL Rename(CONST_STRPTR oldName, CONST_STRPTR newName) {
    std::optional<std::string> from = dosResolveName(oldName);
    std::optional<std::string> to = dosResolveName(newName);
    if (!from || !to) return dosFailWithErrno(ENOENT);
    if (std::rename(from->c_str(), to->c_str()) != 0) return dosFailWithErrno(errno);
    return true;
}

int dosDirectoryDescriptor(FileLock* lock) {
    if (lock == nullptr || !lock->isDirectory) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    return lock->fd.get();
}

bool dosIsEntryName(const char* name) {
    if (name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
        std::strcmp(name, "..") != 0)
        return true;
    SetIoErr(ERROR_INVALID_COMPONENT_NAME);
    return false;
}

FileLock* LockIn(FileLock* directory, CONST_STRPTR name, LONG type) {
    int atFd = -1;
    return entryOf(directory, name, atFd) ? lockHostPath(atFd, name, type) : nullptr;
}

FileLock* LockNoLinkIn(FileLock* directory, CONST_STRPTR name, LONG type) {
    int atFd = -1;
    return entryOf(directory, name, atFd) ? lockHostPath(atFd, name, type, O_NOFOLLOW) : nullptr;
}

FileLock* CreateDirIn(FileLock* directory, CONST_STRPTR name) {
    int atFd = -1;
    if (!entryOf(directory, name, atFd)) return nullptr;
    if (::mkdirat(atFd, name, 0777) != 0) {
        dosFailWithErrno(errno);
        return nullptr;
    }
    return lockHostPath(atFd, name, SHARED_LOCK, O_NOFOLLOW);
}

BOOL DeleteFileIn(FileLock* directory, CONST_STRPTR name) {
    int atFd = -1;
    if (!entryOf(directory, name, atFd)) return false;
    // As DeleteFile: one call for a file or a missing name, a second for a directory.
    if (::unlinkat(atFd, name, 0) == 0) return true;
    if (errno != EISDIR) return dosFailWithErrno(errno);
    if (::unlinkat(atFd, name, AT_REMOVEDIR) != 0) return dosFailWithErrno(errno);
    return true;
}

BOOL RenameIn(FileLock* directory, CONST_STRPTR oldName, CONST_STRPTR newName) {
    int atFd = -1;
    if (!entryOf(directory, oldName, atFd) || !dosIsEntryName(newName)) return false;
    if (::renameat(atFd, oldName, atFd, newName) != 0) return dosFailWithErrno(errno);
    return true;
}
