// The local mirror scan: the mirror directory read into the tree, every file Obsolete.
#include <cstring>
#include <string>

#include "repository/repo_tree.h"

namespace {

constexpr char kIndexFileName[] = "FULLINDEX.readme";

// One directory walk's DOS objects, released in reverse order of taking whatever way it ends.
struct DirectoryWalk {
    FileLock* lock = nullptr;
    FileInfoBlock* info = nullptr;
    FileLock* previousDir = nullptr;
    bool entered = false;

    ~DirectoryWalk() {
        if (entered) CurrentDir(previousDir);
        if (info) FreeDosObject(DOS_FIB, info);
        UnLock(lock);
    }
};

void scanInto(RepoDir& level, CONST_STRPTR path) {
    DirectoryWalk walk;
    walk.lock = Lock(path, ACCESS_READ);
    if (!walk.lock) return;
    walk.info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!walk.info) return;
    if (!Examine(walk.lock, walk.info) || walk.info->fib_DirEntryType <= 0) return;
    walk.previousDir = CurrentDir(walk.lock);
    walk.entered = true;
    FileInfoBlock& info = *walk.info;
    while (ExNext(walk.lock, &info)) {
        const std::string_view name(info.fib_FileName, strnlen(info.fib_FileName, sizeof info.fib_FileName));
        if (info.fib_DirEntryType < 0) {
            if (name != kIndexFileName) insertNamedEntry(level, name, info.fib_Size, EntryStatus::Obsolete, EntryKind::File);
        } else if (info.fib_DirEntryType > 0) {
            // The bare name resolves because this directory is the current one during its walk.
            RepoDir* subLevel = createDir(level, name, EntryStatus::Obsolete);
            scanInto(*subLevel, std::string(name).c_str());
        }
    }
}

}  // namespace

void scanMirror(RepoDir& level, CONST_STRPTR path) {
    clearDir(level);
    scanInto(level, path);
}

LONG openFileSize(FileHandle* file) {
    auto* info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!info) return 0;
    const LONG size = ExamineFH(file, info) ? info->fib_Size : 0;
    FreeDosObject(DOS_FIB, info);
    return size;
}
