// The local mirror scan: the mirror directory read into the tree, every file Obsolete.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "repository/partial_file.h"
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

struct ListedFile {
    std::string name;
    QUAD size = 0;
};

// The name of an entry of the current directory: bare, as this directory is the current one
// during its walk, or behind "./" when a ':' would make it name a volume such as "sys:".
std::string relativeName(std::string_view name) {
    return name.find(':') == std::string_view::npos ? std::string(name) : "./" + std::string(name);
}

void scanInto(RepoDir& level, CONST_STRPTR path) {
    DirectoryWalk walk;
    walk.lock = Lock(path, ACCESS_READ);
    if (!walk.lock) return;
    walk.info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!walk.info) return;
    if (!Examine(walk.lock, walk.info) || walk.info->fib_DirEntryType <= 0) return;
    walk.previousDir = CurrentDir(walk.lock);
    walk.entered = true;

    // Files are inserted once the walk is over and sorted, so that each insert is an append;
    // sub-directories are walked at once, while this walk is still open, which is what lets the
    // DOS layer recognise a link back into it as a cycle.
    std::vector<ListedFile> files;
    FileInfoBlock& info = *walk.info;
    while (ExNext(walk.lock, &info)) {
        const auto nameEnd = std::find(std::begin(info.fib_FileName), std::end(info.fib_FileName), '\0');
        const std::string_view name(info.fib_FileName, std::size_t(nameEnd - std::begin(info.fib_FileName)));
        if (info.fib_DirEntryType < 0) {
            if (name != kIndexFileName && !isPartialFileName(name)) files.push_back({std::string(name), info.fib_Size});
        } else if (info.fib_DirEntryType > 0) {
            scanInto(*createDir(level, name, EntryStatus::Obsolete), relativeName(name).c_str());
        }
    }
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    for (const ListedFile& file : files) insertNamedEntry(level, file.name, file.size, EntryStatus::Obsolete, EntryKind::File);
}

}  // namespace

void scanMirror(RepoDir& level, CONST_STRPTR path) {
    clearDir(level);
    scanInto(level, path);
}

QUAD openFileSize(FileHandle* file) {
    auto* info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!info) return 0;
    const QUAD size = ExamineFH(file, info) ? info->fib_Size : 0;
    FreeDosObject(DOS_FIB, info);
    return size;
}
