// The local mirror scan: the mirror directory read into the tree, every file Obsolete.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "repository/mirror_guard.h"
#include "repository/partial_file.h"
#include "repository/repo_tree.h"
#include "repository/saved_index.h"

namespace {

// One directory walk's DOS objects, released in reverse order of taking whatever way it ends.
struct DirectoryWalk {
    OwnedLock lock;
    FileInfoBlock* info = nullptr;

    ~DirectoryWalk() {
        if (info) FreeDosObject(DOS_FIB, info);
    }
};

// Counts the entries the walks read and asks keepGoing every few thousand; once it said no,
// every walk stops.
struct ScanPace {
    const KeepGoing& keepGoing;
    std::size_t entries = 0;
    bool stopped = false;

    bool goOn() {
        if (!stopped && keepGoing && entries++ % KEEP_GOING_EVERY == 0) stopped = !keepGoing();
        return !stopped;
    }
};

struct ListedFile {
    std::string name;
    QUAD size = 0;
};

// An entry of directory that is a link is listed only when what it leads to lies inside the mirror.
bool linkLeadsInsideMirror(FileLock* mirror, FileLock* directory, CONST_STRPTR name) {
    const OwnedLock target(LockIn(directory, name, ACCESS_READ));
    return isInsideMirror(mirror, target.get());
}

void scanInto(RepoDir& level, OwnedLock directory, FileLock* mirror, bool throughLink, ScanPace& pace) {
    DirectoryWalk walk;
    walk.lock = std::move(directory);
    walk.info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!walk.info) return;
    if (!Examine(walk.lock.get(), walk.info) || walk.info->fib_DirEntryType <= 0) return;

    // Files are inserted once the walk is over and sorted, so that each insert is an append;
    // sub-directories are walked at once, while this walk is still open, which is what lets the
    // DOS layer recognise a link back into it as a cycle.
    std::vector<ListedFile> files;
    bool partialFilesSeen = false;
    FileInfoBlock& info = *walk.info;
    while (pace.goOn() && ExNext(walk.lock.get(), &info)) {
        const auto nameEnd = std::find(std::begin(info.fib_FileName), std::end(info.fib_FileName), '\0');
        const std::string_view name(info.fib_FileName, std::size_t(nameEnd - std::begin(info.fib_FileName)));
        // Whatever holds a partial file's name is in a download's way, a directory too.
        const bool partialName = isPartialFileName(name);
        partialFilesSeen = partialFilesSeen || partialName;
        // A name with a leading dot is another program's (a file manager's .directory, a trash), or a
        // partial file, never the repository's: neither listed nor ever deleted as Obsolete.
        if (name.empty() || name.front() == '.') continue;
        if (info.fib_DirEntryType < 0) {
            if (name == savedIndexName || partialName) continue;
            if (info.fib_DirEntryType == ST_LINKFILE && !linkLeadsInsideMirror(mirror, walk.lock.get(), info.fib_FileName))
                continue;
            files.push_back({std::string(name), info.fib_Size});
        } else if (info.fib_DirEntryType > 0) {
            // Every directory is checked, not only those ExNext saw as links, since a name can change
            // between ExNext and Lock; the lock that is checked is the one that is walked.
            OwnedLock sub(LockIn(walk.lock.get(), info.fib_FileName, ACCESS_READ));
            if (!isInsideMirror(mirror, sub.get())) continue;
            RepoDir& subLevel = *createDir(level, name, EntryStatus::Obsolete);
            const bool linked = throughLink || info.fib_DirEntryType == ST_LINKDIR;
            subLevel.owner->reachedThroughLink = linked;
            scanInto(subLevel, std::move(sub), mirror, linked, pace);
        }
    }
    level.mayHoldPartialFiles = partialFilesSeen;
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    for (const ListedFile& file : files)
        insertNamedEntry(level, file.name, file.size, EntryStatus::Obsolete, EntryKind::File)->reachedThroughLink = throughLink;
}

}  // namespace

bool scanMirror(RepoDir& level, CONST_STRPTR path, const KeepGoing& keepGoing) {
    clearDir(level);
    OwnedLock mirror(Lock(path, ACCESS_READ));
    FileLock* reference = mirror.get();
    ScanPace pace{keepGoing};
    scanInto(level, std::move(mirror), reference, false, pace);
    return !pace.stopped;
}

QUAD openFileSize(FileHandle* file) {
    auto* info = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    if (!info) return 0;
    const QUAD size = ExamineFH(file, info) ? info->fib_Size : 0;
    FreeDosObject(DOS_FIB, info);
    return size;
}
