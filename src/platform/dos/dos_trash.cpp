// The desktop's trash on POSIX, in the freedesktop.org layout that file managers share: an info
// file written exclusively in info/, then the file renamed into files/ from its directory's descriptor.
#include "platform/dos/dos_trash.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/dos/dos_host.h"

namespace {

// NAME.2 ... NAME.9999: more files of one name in one trash than anyone restores by hand.
constexpr int MAX_NAME_NUMBER = 9999;
constexpr std::string_view INFO_SUFFIX = ".trashinfo";
// A directory entry's name holds at most 255 bytes: the info file's name must fit, with ".9999".
constexpr std::size_t MAX_TRASH_NAME_BYTES = 255 - INFO_SUFFIX.size() - 5;
constexpr mode_t TRASH_MODE = 0700;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Where an object lies: its file system, and the mount it is reached by where the host tells it,
// since a rename between two mounts of one file system fails as one between two file systems does.
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
    bool mountKnown = false;
};

std::optional<Place> placeAt(int atFd, const char* name, int flags) {
    struct statx status{};
    if (::statx(atFd, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) {
        dosFailWithErrno(errno);
        return std::nullopt;
    }
    Place place;
    place.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    place.mountKnown = (status.stx_mask & STATX_MNT_ID) != 0;
    place.mount = status.stx_mnt_id;
    return place;
}

bool samePlace(const Place& a, const Place& b) {
    return a.device == b.device && (!a.mountKnown || !b.mountKnown || a.mount == b.mount);
}

// The host path of an open directory descriptor; empty when the host cannot tell.
std::string pathOfDescriptor(int fd) {
    const std::string path = dosHostPathOfDescriptor(fd);
    return path.empty() || path.front() != '/' ? std::string() : path;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A trash found and opened: its two directories, and the top directory its paths are relative to
// (empty for the desktop's own trash, whose paths are absolute).
struct Trash {
    Descriptor files;
    Descriptor info;
    std::string topDirectory;
};

// Opens (making it when missing) the directory name of the directory atFd, never through a link.
Descriptor openTrashLevel(int atFd, const char* name) {
    if (::mkdirat(atFd, name, TRASH_MODE) != 0 && errno != EEXIST) {
        dosFailWithErrno(errno);
        return Descriptor();
    }
    Descriptor level(::openat(atFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!level.valid()) dosFailWithErrno(errno == ELOOP ? ENOTDIR : errno);
    return level;
}

// The trash directory itself open, files/ and info/ inside it, on the file's own place.
bool openTrashParts(Descriptor directory, const Place& file, Trash& trash) {
    if (!directory.valid()) return false;
    const std::optional<Place> place = placeAt(directory.get(), "", AT_EMPTY_PATH);
    if (!place) return false;
    if (!samePlace(*place, file)) {
        SetIoErr(ERROR_RENAME_ACROSS_DEVICES);
        return false;
    }
    trash.files = openTrashLevel(directory.get(), "files");
    if (!trash.files.valid()) return false;
    trash.info = openTrashLevel(directory.get(), "info");
    return trash.info.valid();
}

// A trash directory of a top directory belongs to this user alone.
Descriptor openOwnTrashIn(int atFd, const char* name) {
    Descriptor directory = openTrashLevel(atFd, name);
    struct stat status{};
    if (directory.valid() && (::fstat(directory.get(), &status) != 0 || status.st_uid != ::geteuid())) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return Descriptor();
    }
    return directory;
}

std::optional<std::string> desktopTrashPath() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/Trash";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/.local/share/Trash";
    return std::nullopt;
}

// Makes every missing level of an absolute path, each with the trash's mode.
bool makeLevels(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (::mkdir(level.c_str(), TRASH_MODE) != 0 && errno != EEXIST) return dosFailWithErrno(errno);
        if (end == std::string::npos) return true;
    }
}

enum class Found { Yes, No, NotHere };

// The desktop's trash, when it lies where the file does (its nearest existing level tells that
// before it is made).
Found openDesktopTrash(const Place& file, Trash& trash) {
    const std::optional<std::string> path = desktopTrashPath();
    if (!path) return Found::NotHere;
    std::string existing = *path;
    struct stat status{};
    while (::stat(existing.c_str(), &status) != 0 && existing != "/") existing = parentOf(existing);
    const std::optional<Place> place = placeAt(AT_FDCWD, existing.c_str(), 0);
    if (!place || !samePlace(*place, file)) return Found::NotHere;
    if (!makeLevels(*path)) return Found::No;
    Descriptor directory(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        dosFailWithErrno(errno);
        return Found::No;
    }
    return openTrashParts(std::move(directory), file, trash) ? Found::Yes : Found::No;
}

// The top directory of the file system that holds the directory at path: the highest level above
// it that still lies in the same place.
std::string topDirectoryOf(const std::string& path, const Place& file) {
    std::string top = path;
    while (top != "/") {
        const std::string parent = parentOf(top);
        const std::optional<Place> place = placeAt(AT_FDCWD, parent.c_str(), 0);
        if (!place || !samePlace(*place, file)) break;
        top = parent;
    }
    return top;
}

bool openTopDirectoryTrash(const std::string& directoryPath, const Place& file, Trash& trash) {
    const std::string top = topDirectoryOf(directoryPath, file);
    Descriptor topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.valid()) return dosFailWithErrno(errno);
    const std::string uid = std::to_string(::geteuid());
    // An administrator's shared .Trash counts only as a sticky directory that is no link.
    struct stat shared{};
    if (::fstatat(topFd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        Descriptor sharedFd(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFd.valid() && openTrashParts(openOwnTrashIn(sharedFd.get(), uid.c_str()), file, trash)) {
            trash.topDirectory = top;
            return true;
        }
    }
    if (!openTrashParts(openOwnTrashIn(topFd.get(), (".Trash-" + uid).c_str()), file, trash)) return false;
    trash.topDirectory = top;
    return true;
}

bool findTrashFor(const Place& file, const std::string& directoryPath, Trash& trash) {
    switch (openDesktopTrash(file, trash)) {
    case Found::Yes: return true;
    case Found::No: return false;
    case Found::NotHere: break;
    }
    return openTopDirectoryTrash(directoryPath, file, trash);
}

// A path as the info file holds it: every byte but the unreserved ones and '/' escaped as %XX.
std::string percentEncoded(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

std::string deletionDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The file's name cut to leave room for a number and the info suffix, never inside a UTF-8 character.
std::string trashBaseName(std::string_view name) {
    std::size_t cut = std::min(name.size(), MAX_TRASH_NAME_BYTES);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Renames without replacing what the trash already holds under the new name (EEXIST).
bool renameWithoutReplacing(int fromFd, const char* from, int toFd, const char* to) {
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot be asked so is asked whether the name is free first.
    struct stat taken{};
    if (::fstatat(toFd, to, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFd, from, toFd, to) == 0;
}

// Takes back an info file whose file never reached the trash. One that cannot be removed names a
// file the trash does not hold, which the desktop drops from its list; nothing more can be done.
void removeInfoFile(const Trash& trash, const std::string& infoName) {
    [[maybe_unused]] const int removed = ::unlinkat(trash.info.get(), infoName.c_str(), 0);
}

// Writes info/NAME.trashinfo exclusively; false with errno EEXIST when the name is taken.
bool writeInfoFile(const Trash& trash, const std::string& infoName, const std::string& text) {
    Descriptor file(::openat(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return false;
    bool written = writeAll(file.get(), text);
    int failure = errno;
    if (::close(file.release()) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written) return true;
    removeInfoFile(trash, infoName);
    // A write that takes no byte and gives no reason has found no room.
    errno = failure == 0 || failure == EEXIST ? ENOSPC : failure;
    return false;
}

}  // namespace

BOOL FindTrash(FileLock* directory) {
    const int fd = dosDirectoryDescriptor(directory);
    if (fd < 0) return false;
    const std::optional<Place> place = placeAt(fd, "", AT_EMPTY_PATH);
    const std::string path = pathOfDescriptor(fd);
    if (!place) return false;
    if (path.empty()) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    Trash trash;
    return findTrashFor(*place, path, trash);
}

BOOL MoveToTrash(FileLock* directory, CONST_STRPTR name) {
    const int fd = dosDirectoryDescriptor(directory);
    if (fd < 0 || !dosIsEntryName(name)) return false;
    const std::string_view component(name);
    struct stat status{};
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return dosFailWithErrno(errno);
    if (S_ISDIR(status.st_mode)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return false;
    }
    const std::optional<Place> place = placeAt(fd, name, AT_SYMLINK_NOFOLLOW);
    const std::string directoryPath = pathOfDescriptor(fd);
    if (!place) return false;
    if (directoryPath.empty()) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    Trash trash;
    if (!findTrashFor(*place, directoryPath, trash)) return false;

    const std::string original = (directoryPath == "/" ? "" : directoryPath) + "/" + std::string(component);
    // The top directory's trash holds paths relative to it, so they stay right wherever it is mounted.
    std::string_view shown = original;
    if (!trash.topDirectory.empty()) shown.remove_prefix(trash.topDirectory == "/" ? 1 : trash.topDirectory.size() + 1);
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(shown) + "\nDeletionDate=" + deletionDateNow() + "\n";
    const std::string base = trashBaseName(component);
    for (int number = 1; number <= MAX_NAME_NUMBER; ++number) {
        const std::string trashName = number == 1 ? base : base + "." + std::to_string(number);
        const std::string infoName = trashName + std::string(INFO_SUFFIX);
        if (!writeInfoFile(trash, infoName, info)) {
            if (errno == EEXIST) continue;
            return dosFailWithErrno(errno);
        }
        if (renameWithoutReplacing(fd, name, trash.files.get(), trashName.c_str())) return true;
        const int renameErrno = errno;
        removeInfoFile(trash, infoName);
        if (renameErrno != EEXIST) return dosFailWithErrno(renameErrno);
    }
    SetIoErr(ERROR_OBJECT_EXISTS);
    return false;
}
