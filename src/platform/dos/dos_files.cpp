// Files and the console: Open, Read, Write, FGets and the rest on host streams.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_testing.h"
#include "platform/dos/file_handle.h"

namespace {

std::map<std::string, std::string>& newFileDiversions() {
    static std::map<std::string, std::string> diversions;
    return diversions;
}

std::map<std::string, QUAD>& spaceLimits() {
    static std::map<std::string, QUAD> limits;
    return limits;
}

// The whole host path a test names a file by: a relative name is taken in the current directory.
std::string wholeHostPath(const std::string& host) {
    if (host.empty() || host[0] == '/') return host;
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) return host;
    return std::string(current) + "/" + (host.starts_with("./") ? host.substr(2) : host);
}

// A test's full disk: the bytes that fit reach the file, then the write fails as ENOSPC would.
bool writeWithinSpaceLimit(FileHandle* file, const char* bytes, size_t count) {
    const off_t position = ftello(file->stream);
    const QUAD room = position < 0 ? 0 : std::max<QUAD>(file->spaceLimit - position, 0);
    if (static_cast<QUAD>(count) <= room) return std::fwrite(bytes, 1, count, file->stream) == count;
    if (std::fwrite(bytes, 1, static_cast<size_t>(room), file->stream) != static_cast<size_t>(room) ||
        std::fflush(file->stream) != 0)
        return false;
    errno = ENOSPC;
    return false;
}

// Fails a write, flush or close of file; the first failure of a file is the one it keeps telling.
bool failWrite(FileHandle* file, int hostErrno) {
    dosFailWithErrno(hostErrno);
    if (!file->forWriting) return false;
    if (file->writeError == 0) {
        file->writeError = IoErr();
        const off_t position = file->owned ? ::lseek(fileno(file->stream), 0, SEEK_CUR) : -1;
        file->intactBytes = position > 0 ? position : 0;
    } else
        SetIoErr(file->writeError);
    return false;
}

// False with IoErr set when an earlier write of the file failed.
bool writesHeld(const FileHandle* file) {
    if (file->writeError == 0) return true;
    SetIoErr(file->writeError);
    return false;
}

// Every write goes through here, so console text always takes the console's own way.
bool writeBytes(FileHandle* file, const char* bytes, size_t count) {
    if (file->isConsole) return writeConsole(bytes, count);
    const bool written = file->spaceLimit >= 0 ? writeWithinSpaceLimit(file, bytes, count)
                                               : std::fwrite(bytes, 1, count, file->stream) == count;
    if (!written) return failWrite(file, errno);
    return true;
}

std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

constexpr size_t WRITE_BUFFER_BYTES = 32 * 1024;

// Where a file is opened: by host path (from AT_FDCWD), or as an entry of a locked directory,
// which holds only the program's own files.
enum class Place { HostPath, Entry };

constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Fails an open of path within atFd with the host's errno; a link where O_NOFOLLOW refused one is
// named as such.
int failOpen(int atFd, const char* path, int hostErrno) {
    struct stat linkStatus{};
    if ((hostErrno == ELOOP || hostErrno == EEXIST) && fstatat(atFd, path, &linkStatus, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(linkStatus.st_mode))
        SetIoErr(ERROR_IS_SOFT_LINK);
    else
        dosFailWithErrno(hostErrno);
    return -1;
}

// A new file at path within atFd, created exclusively so that no file that was there before gets
// a byte. An entry's old file goes whatever it is. By host path an old file goes only when it
// could have been written (a link or a read-only file is refused), and a device (NIL:) is opened
// as it is.
int createAfresh(int atFd, const char* path, Place place) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | OPEN_FLAGS;
    int fd = ::openat(atFd, path, flags, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return failOpen(atFd, path, errno);
    if (place == Place::HostPath) {
        fd = ::openat(atFd, path, O_WRONLY | O_NOFOLLOW | OPEN_FLAGS);
        if (fd < 0) return failOpen(atFd, path, errno);
        struct stat status{};
        if (fstat(fd, &status) != 0) {
            const int reason = errno;
            ::close(fd);
            return failOpen(atFd, path, reason);
        }
        if (!S_ISREG(status.st_mode)) return fd;
        ::close(fd);
    }
    if (::unlinkat(atFd, path, 0) != 0) return failOpen(atFd, path, errno);
    fd = ::openat(atFd, path, flags, 0666);
    return fd >= 0 ? fd : failOpen(atFd, path, errno);
}

// A file of the program's own: a plain file with no other link to it, owned by the user.
bool isOwnFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && status.st_uid == ::geteuid();
}

// The descriptor of path within atFd opened for accessMode; -1 with IoErr set on failure.
int openHostFile(int atFd, const char* path, LONG accessMode, Place place) {
    const bool entry = place == Place::Entry;
    int fd = -1;
    if (accessMode == MODE_OLDFILE)
        fd = ::openat(atFd, path, O_RDONLY | OPEN_FLAGS | (entry ? O_NOFOLLOW : 0));
    else if (accessMode == MODE_NEWFILE)
        return createAfresh(atFd, path, place);
    else if (accessMode == MODE_READWRITE)
        fd = ::openat(atFd, path, O_RDWR | O_NOFOLLOW | OPEN_FLAGS | (entry ? 0 : O_CREAT), 0666);
    else
        return failOpen(atFd, path, EINVAL);
    return fd >= 0 ? fd : failOpen(atFd, path, errno);
}

// Opens with open(2) so that a directory, and in a locked directory anything to be written but
// the program's own file, can be refused before it becomes a stream; null with IoErr set on failure.
FILE* openHostStream(int atFd, const char* path, LONG accessMode, Place place) {
    const int fd = openHostFile(atFd, path, accessMode, place);
    if (fd < 0) return nullptr;
    struct stat status{};
    const bool examined = fstat(fd, &status) == 0;
    const bool refused = examined && (S_ISDIR(status.st_mode) || (place == Place::Entry &&
                                                                 accessMode == MODE_READWRITE && !isOwnFile(status)));
    // Of the status flags F_SETFL sets, open set O_NONBLOCK alone: none of them stays.
    if (!examined || refused || fcntl(fd, F_SETFL, 0) != 0) {
        if (refused)
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        else
            dosFailWithErrno(errno);
        ::close(fd);
        return nullptr;
    }
    const char* streamMode = accessMode == MODE_OLDFILE ? "rb" : accessMode == MODE_NEWFILE ? "wb" : "r+b";
    FILE* stream = fdopen(fd, streamMode);
    if (stream == nullptr) {
        dosFailWithErrno(errno);
        ::close(fd);
    }
    return stream;
}

// The handle of a stream just opened, with the test's full disk of testName when it has one.
FileHandle* newFileHandle(FILE* stream, std::string name, bool forWriting, const std::string& testName) {
    auto file = std::make_unique<FileHandle>();
    file->owned.reset(stream);
    file->stream = stream;
    // A download writes whatever each read brought; a buffer larger than stdio's page gives the
    // file system a few large writes instead of a page at a time.
    if (forWriting) {
        file->buffer = std::make_unique_for_overwrite<char[]>(WRITE_BUFFER_BYTES);
        setvbuf(stream, file->buffer.get(), _IOFBF, WRITE_BUFFER_BYTES);
    }
    file->name = std::move(name);
    file->forWriting = forWriting;
    if (const auto limit = spaceLimits().find(testName); !testName.empty() && limit != spaceLimits().end())
        file->spaceLimit = limit->second;
    return file.release();
}

bool isWriteMode(LONG accessMode) { return accessMode == MODE_NEWFILE || accessMode == MODE_READWRITE; }

// True while a test has diverted a new file or limited a file's space.
bool testSeamsSet(LONG accessMode) {
    return isWriteMode(accessMode) && !(newFileDiversions().empty() && spaceLimits().empty());
}

// The device a test diverts a new file of the whole host path testName to, if any.
const std::string* divertedNewFile(const std::string& testName, LONG accessMode) {
    if (testName.empty() || accessMode != MODE_NEWFILE) return nullptr;
    const auto diverted = newFileDiversions().find(testName);
    return diverted != newFileDiversions().end() ? &diverted->second : nullptr;
}

}  // namespace

FileHandle* Open(CONST_STRPTR name, LONG accessMode) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) {
        SetIoErr(ERROR_DIR_NOT_FOUND);
        return nullptr;
    }
    const std::string testName = testSeamsSet(accessMode) ? wholeHostPath(*host) : std::string();
    if (const std::string* device = divertedNewFile(testName, accessMode)) host = *device;
    FILE* stream = openHostStream(AT_FDCWD, host->c_str(), accessMode, Place::HostPath);
    if (stream == nullptr) return nullptr;
    return newFileHandle(stream, lastComponent(*host), isWriteMode(accessMode), testName);
}

FileHandle* OpenIn(FileLock* directory, CONST_STRPTR name, LONG accessMode) {
    const int atFd = dosDirectoryDescriptor(directory);
    if (atFd < 0 || !dosIsEntryName(name)) return nullptr;
    const std::string testName =
        testSeamsSet(accessMode) ? dosHostPathOfDescriptor(atFd) + "/" + name : std::string();
    FILE* stream = nullptr;
    if (const std::string* device = divertedNewFile(testName, accessMode))
        stream = openHostStream(AT_FDCWD, device->c_str(), accessMode, Place::HostPath);
    else
        stream = openHostStream(atFd, name, accessMode, Place::Entry);
    if (stream == nullptr) return nullptr;
    return newFileHandle(stream, name, isWriteMode(accessMode), testName);
}

BOOL Close(FileHandle* file) {
    if (file == nullptr) return true;
    // The console and the error output are the process's own streams, never the program's to close.
    if (file->isConsole || !file->owned) return Flush(file);
    std::unique_ptr<FileHandle> owned(file);
    FILE* stream = owned->owned.release();
    if (std::fclose(stream) != 0) return failWrite(file, errno);
    return writesHeld(file);
}

BOOL ChangeFilePosition(FileHandle* file, QUAD position, LONG mode) {
    if (file == nullptr || file->isConsole || !file->owned) return false;
    const int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_CURRENT ? SEEK_CUR : SEEK_END;
    if (mode < OFFSET_BEGINNING || mode > OFFSET_END) return dosFailWithErrno(EINVAL);
    if (::fseeko(file->stream, static_cast<off_t>(position), whence) != 0) return dosFailWithErrno(errno);
    return true;
}

LONG Read(FileHandle* file, APTR buffer, LONG length) {
    if (file == nullptr || buffer == nullptr || length < 0) return -1;
    size_t count = std::fread(buffer, 1, static_cast<size_t>(length), file->stream);
    if (count == 0 && std::ferror(file->stream)) return -1;
    return static_cast<LONG>(count);
}

LONG Write(FileHandle* file, CONST_APTR buffer, LONG length) {
    if (file == nullptr || length < 0 || (buffer == nullptr && length > 0)) return -1;
    if (!writeBytes(file, static_cast<const char*>(buffer), static_cast<size_t>(length))) return -1;
    return length;
}

STRPTR FGets(FileHandle* file, STRPTR buffer, ULONG length) {
    // A buffer of one byte would hold only the NUL and never advance through the file.
    if (file == nullptr || buffer == nullptr || length < 2) return nullptr;
    int size = length > static_cast<ULONG>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    return std::fgets(buffer, size, file->stream);
}

LONG FPuts(FileHandle* file, CONST_STRPTR text) {
    if (file == nullptr || text == nullptr) return -1;
    return writeBytes(file, text, std::strlen(text)) ? 0 : -1;
}

LONG FPrintf(FileHandle* file, CONST_STRPTR format, ...) {
    if (file == nullptr || format == nullptr) return -1;
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    if (length < 0 || !writeBytes(file, text.data(), text.size())) return -1;
    return length;
}

BOOL Flush(FileHandle* file) {
    if (file == nullptr) return false;
    if (file->isConsole) return flushConsole();
    if (std::fflush(file->stream) != 0) return failWrite(file, errno);
    return writesHeld(file);
}

BOOL SyncFile(FileHandle* file) {
    if (file == nullptr) return false;
    if (file->isConsole) return flushConsole();
    if (std::fflush(file->stream) != 0 || fdatasync(fileno(file->stream)) != 0) return failWrite(file, errno);
    return writesHeld(file);
}

BOOL StartSyncFile(FileHandle* file) {
    if (!Flush(file)) return false;
    if (!file->isConsole) dosStartWriteback(fileno(file->stream));
    return true;
}

BOOL FlushVolume(CONST_STRPTR name) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) {
        SetIoErr(ERROR_DIR_NOT_FOUND);
        return false;
    }
    const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return dosFailWithErrno(errno);
    const bool flushed = ::syncfs(fd) == 0;
    const int reason = errno;
    ::close(fd);
    return flushed ? true : dosFailWithErrno(reason);
}

QUAD SetFileSize(FileHandle* file, QUAD offset, LONG mode) {
    if (file == nullptr || file->isConsole || !file->owned || !file->forWriting) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    const int fd = fileno(file->stream);
    struct stat status{};
    if (fstat(fd, &status) != 0) {
        dosFailWithErrno(errno);
        return -1;
    }
    QUAD base = 0;
    if (mode == OFFSET_CURRENT) base = ftello(file->stream);
    else if (mode == OFFSET_END) base = status.st_size;
    const QUAD size = base + offset;
    if (mode < OFFSET_BEGINNING || mode > OFFSET_END || size < 0 || (file->writeError != 0 && size > file->intactBytes)) {
        SetIoErr(file->writeError != 0 ? file->writeError : ERROR_SEEK_ERROR);
        return -1;
    }
    // Buffered bytes would be written past the new end later, leaving a hole before them.
    __fpurge(file->stream);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || fseeko(file->stream, static_cast<off_t>(size), SEEK_SET) != 0) {
        dosFailWithErrno(errno);
        return -1;
    }
    std::clearerr(file->stream);
    file->writeError = 0;
    return size;
}

BOOL ExamineFH(FileHandle* file, FileInfoBlock* fib) {
    if (file == nullptr || fib == nullptr) return false;
    // Written bytes still in the stream buffer belong to the file's size.
    std::fflush(file->stream);
    struct stat status{};
    if (fstat(fileno(file->stream), &status) != 0) return false;
    dosFillFileInfo(fib, file->name, status);
    return true;
}

void dosLimitFileSpace(const std::string& hostPath, QUAD bytes) {
    if (bytes < 0)
        spaceLimits().erase(hostPath);
    else
        spaceLimits()[hostPath] = bytes;
}

void dosDivertNewFile(const std::string& hostPath, const std::string& target) {
    if (target.empty())
        newFileDiversions().erase(hostPath);
    else
        newFileDiversions()[hostPath] = target;
}
