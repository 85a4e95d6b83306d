// The mirror guard: containment of a locked object in the mirror, and the delete that never goes through a link.
#include "repository/mirror_guard.h"

#include <string>

#include "platform/dos/dos_trash.h"

namespace {

bool isOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool isDirectory(FileLock* lock) {
    FileInfoBlock info;
    return lock && Examine(lock, &info) && info.fib_DirEntryType > 0;
}

// The first component of a path with '/' between components, taken off the path.
std::string_view takeComponent(std::string_view& path) {
    const auto slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    return component;
}

enum class Missing { Make, Refuse };

// A lock on name in the directory level (created when missing and asked to), or null.
OwnedLock lockLevelIn(FileLock* level, std::string_view name, Missing missing) {
    const std::string entry(name);
    OwnedLock found(LockIn(level, entry.c_str(), ACCESS_READ));
    if (!found && missing == Missing::Make) found.reset(CreateDirIn(level, entry.c_str()));
    return found;
}

// Whether a level looked up in above, a level already found inside the mirror, lies inside it too:
// one whose parent is above does, any other is walked up to the mirror.
bool isLevelInsideMirror(FileLock* mirror, FileLock* above, FileLock* level) {
    const OwnedLock parent(ParentDir(level));
    return (parent && SameLock(parent.get(), above) == LOCK_SAME) || isInsideMirror(mirror, level);
}

// The walk of makeDirectoryInsideMirror and lockDirectoryInsideMirror.
OwnedLock lockLevelsInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath, Missing missing) {
    OwnedLock mirror(Lock(mirrorPath, ACCESS_READ));
    if (!isDirectory(mirror.get())) return nullptr;
    OwnedLock level;  // null while the level is the mirror itself
    while (!directoryPath.empty()) {
        const std::string_view component = takeComponent(directoryPath);
        if (!isOneComponent(component)) {
            SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return nullptr;
        }
        // A level that is not a directory holds no entries to look the next level up in.
        FileLock* above = level ? level.get() : mirror.get();
        OwnedLock below = lockLevelIn(above, component, missing);
        if (!isDirectory(below.get()) || !isLevelInsideMirror(mirror.get(), above, below.get())) return nullptr;
        level = std::move(below);
    }
    return level ? std::move(level) : std::move(mirror);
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

OwnedLock makeDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath) {
    return lockLevelsInsideMirror(mirrorPath, directoryPath, Missing::Make);
}

OwnedLock lockDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath) {
    return lockLevelsInsideMirror(mirrorPath, directoryPath, Missing::Refuse);
}

bool deleteInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath, std::string_view name,
                        Removal removal) {
    if (!isOneComponent(name)) {
        SetIoErr(ERROR_INVALID_COMPONENT_NAME);
        return false;
    }
    OwnedLock place(Lock(mirrorPath, ACCESS_READ));
    for (;;) {
        if (!place) return false;
        if (!isDirectory(place.get())) {
            SetIoErr(ERROR_OBJECT_WRONG_TYPE);
            return false;
        }
        if (directoryPath.empty()) break;
        const std::string_view component = takeComponent(directoryPath);
        if (!isOneComponent(component)) {
            SetIoErr(ERROR_INVALID_COMPONENT_NAME);
            return false;
        }
        place.reset(LockNoLinkIn(place.get(), std::string(component).c_str(), ACCESS_READ));
    }
    if (removal == Removal::ToTrash) return MoveToTrash(place.get(), std::string(name).c_str());
    return DeleteFileIn(place.get(), std::string(name).c_str());
}

bool mirrorHasTrash(CONST_STRPTR mirrorPath) {
    const OwnedLock mirror(Lock(mirrorPath, ACCESS_READ));
    return mirror && FindTrash(mirror.get());
}
