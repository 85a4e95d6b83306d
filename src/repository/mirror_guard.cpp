// The mirror guard: containment of a locked object in the mirror, and the delete that checks it.
#include "repository/mirror_guard.h"

namespace {

bool isOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isDirectory(FileLock* lock) {
    FileInfoBlock info;
    return lock && Examine(lock, &info) && info.fib_DirEntryType > 0;
}

// A lock on name in the directory level (created when missing), or null.
OwnedLock lockOrCreateIn(FileLock* level, std::string_view name) {
    FileLock* previous = CurrentDir(level);
    const std::string relative = nameInCurrentDir(name);
    OwnedLock found(Lock(relative.c_str(), ACCESS_READ));
    if (!found) found.reset(CreateDir(relative.c_str()));
    CurrentDir(previous);
    return found;
}

}  // namespace

bool isInsideMirror(FileLock* mirror, FileLock* object) {
    if (!mirror || !object) return false;
    if (SameLock(mirror, object) == LOCK_SAME) return true;
    // Every chain of parents ends at the host's root, where ParentDir gives none.
    for (OwnedLock level(ParentDir(object)); level; level.reset(ParentDir(level.get())))
        if (SameLock(mirror, level.get()) == LOCK_SAME) return true;
    return false;
}

bool makeDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath) {
    const OwnedLock mirror(Lock(mirrorPath, ACCESS_READ));
    OwnedLock level(mirror ? Lock(mirrorPath, ACCESS_READ) : nullptr);
    if (!isDirectory(level.get()) || !isInsideMirror(mirror.get(), level.get())) return false;
    while (!directoryPath.empty()) {
        const auto slash = directoryPath.find('/');
        const std::string_view component = directoryPath.substr(0, slash);
        directoryPath.remove_prefix(slash == std::string_view::npos ? directoryPath.size() : slash + 1);
        if (!isOneComponent(component)) {
            SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return false;
        }
        // A level that is not a directory cannot be made current, which would leave the next
        // lookup to the old current directory.
        level = lockOrCreateIn(level.get(), component);
        if (!isDirectory(level.get()) || !isInsideMirror(mirror.get(), level.get())) return false;
    }
    return true;
}

bool deleteInsideMirror(CONST_STRPTR mirrorPath, CONST_STRPTR directory, std::string_view name) {
    if (!isOneComponent(name)) {
        SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return false;
    }
    const OwnedLock mirror(Lock(mirrorPath, ACCESS_READ));
    const OwnedLock place(mirror ? Lock(directory, ACCESS_READ) : nullptr);
    if (!place) return false;
    // Only a directory can be made current; any other lock would leave the delete to the old one.
    if (!isDirectory(place.get())) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return false;
    }
    if (!isInsideMirror(mirror.get(), place.get())) {
        SetIoErr(ERROR_DELETE_PROTECTED);
        return false;
    }
    FileLock* previous = CurrentDir(place.get());
    const bool deleted = DeleteFile(nameInCurrentDir(name).c_str());
    CurrentDir(previous);
    return deleted;
}

std::string nameInCurrentDir(std::string_view name) {
    return name.find(':') == std::string_view::npos ? std::string(name) : "./" + std::string(name);
}
