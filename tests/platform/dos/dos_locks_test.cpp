// Locks and directory walks: entry kinds and sizes, symbolic links, cycles, directory trees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Checks locks and directory walks against real entries in temporary trees, with links that reach
// a directory, a file, nothing or back into the walk. listDirectory reads one level and
// scanRecursively goes down through the levels below. In both, Examine fills the block first and
// ExNext then advances through the same lock and block. Results go into maps keyed by name, so the
// order in which the host lists entries does not matter, and the defaulted comparison lets a
// complete listing be checked at once. The later tests compare what a name leads to with what
// ParentDir, SameLock, LockNoLink and Examine say about it.
struct Seen {
    LONG type;
    QUAD size;
    bool operator==(const Seen&) const = default;
};

// An empty map can mean that the lock failed, that the object is no directory, or that the
// directory has no entries; a caller that must tell these apart needs another check.
std::map<std::string, Seen> listDirectory(const std::string& path) {
    std::map<std::string, Seen> entries;
    FileLock* lock = Lock(path.c_str(), ACCESS_READ);
    if (lock == nullptr) return entries;
    auto* fib = static_cast<FileInfoBlock*>(AllocDosObject(DOS_FIB, nullptr));
    // Examine has to come first: it tells whether the object is a directory, which a type above
    // zero means, and ExNext then overwrites the same block with one entry after another.
    if (Examine(lock, fib) && fib->fib_DirEntryType > 0)
        while (ExNext(lock, fib)) entries[fib->fib_FileName] = {fib->fib_DirEntryType, fib->fib_Size};
    FreeDosObject(DOS_FIB, fib);
    UnLock(lock);
    return entries;
}

// Walks as the mirror scan does: by bare names below the current directory, each level holding its lock.
void scanRecursively(const std::string& name, const std::string& prefix, std::map<std::string, LONG>& out, int depth) {
    // A failed ASSERT returns from this call only, so the levels above carry on with their next
    // entry. Checking before the lock is taken means this exit has nothing to release.
    ASSERT_LT(depth, 20) << "the walk followed a cycle";
    FileLock* lock = Lock(name.c_str(), ACCESS_READ);
    ASSERT_NE(lock, nullptr) << name;
    FileInfoBlock fib;
    ASSERT_TRUE(Examine(lock, &fib));
    // From here bare names resolve inside this directory, which is what lets the recursive call
    // below pass only entryName.
    FileLock* previous = CurrentDir(lock);
    while (ExNext(lock, &fib)) {
        std::string entryName = fib.fib_FileName;
        out[prefix + entryName] = fib.fib_DirEntryType;
        // A link to a directory also has a type above zero and is entered like a real one. The
        // walk ends only because ExNext gives type 0 to an entry that would lead back into it.
        // Each level has its own block, so the recursion does not disturb this loop.
        if (fib.fib_DirEntryType > 0) scanRecursively(entryName, prefix + entryName + "/", out, depth + 1);
    }
    // The previous directory is put back before the unlock, so the lock is no longer the current
    // directory when it is released.
    CurrentDir(previous);
    UnLock(lock);
}

TEST(DosLocks, ExNextReportsNamesKindsAndSizes) {
    TempTree tree;
    tree.writeFile("game/a.lha", std::string(300, 'a'));
    tree.writeFile("empty.txt", "");
    tree.makeDir("sub/deeper");
    tree.makeLink("dangling", "no-such-target");
    tree.makeLink("to-file", "game/a.lha");
    tree.makeLink("to-dir", "game");
    // A link that resolves carries the size of its target, here the 300 bytes of game/a.lha, while
    // directories and a link to nowhere show 0.
    const std::map<std::string, Seen> expected = {
        {"game", {ST_USERDIR, 0}},     {"empty.txt", {ST_FILE, 0}}, {"sub", {ST_USERDIR, 0}},
        {"dangling", {0, 0}},          {"to-file", {ST_LINKFILE, 300}}, {"to-dir", {ST_LINKDIR, 0}},
    };
    EXPECT_EQ(listDirectory(tree.root()), expected);
    EXPECT_TRUE(listDirectory(tree.path("sub/deeper")).empty());
}

TEST(DosLocks, ExamineDescribesTheLockedObject) {
    TempTree tree;
    tree.writeFile("file.bin", "12345");
    FileInfoBlock fib;
    FileLock* file = Lock(tree.path("file.bin").c_str(), ACCESS_READ);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Examine(file, &fib));
    EXPECT_EQ(fib.fib_DirEntryType, ST_FILE);
    EXPECT_EQ(fib.fib_Size, 5);
    EXPECT_STREQ(fib.fib_FileName, "file.bin");
    // A file has no entries, so ExNext fails at once even though Examine succeeded on the same
    // lock.
    EXPECT_FALSE(ExNext(file, &fib));
    UnLock(file);

    FileLock* dir = Lock((tree.root() + "/").c_str(), ACCESS_READ);
    ASSERT_NE(dir, nullptr);
    ASSERT_TRUE(Examine(dir, &fib));
    EXPECT_GT(fib.fib_DirEntryType, 0);
    ASSERT_TRUE(ExNext(dir, &fib));
    // The tree holds file.bin alone, so the second call already meets the end; the third shows
    // that asking again after the end keeps failing and does not start over.
    EXPECT_FALSE(ExNext(dir, &fib));
    EXPECT_FALSE(ExNext(dir, &fib));
    UnLock(dir);

    EXPECT_EQ(Lock(tree.path("missing").c_str(), ACCESS_READ), nullptr);
    EXPECT_EQ(AllocDosObject(DOS_FIB + 1, nullptr), nullptr);
    // Unlocking null must do nothing: the table tests further down call UnLock without checking
    // whether they got a lock.
    UnLock(nullptr);
}

TEST(DosLocks, FilesAbove4GiBReportTheirWholeSize) {
    TempTree tree;
    int fd = ::open(tree.path("huge").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file by ftruncate writes no data, so the test needs no 5 GiB of disk where the
    // file system supports holes. The size is 5368709127 bytes; cut to 32 bits it would read
    // 1073741831.
    ASSERT_EQ(ftruncate(fd, (5LL << 30) + 7), 0);
    ::close(fd);
    EXPECT_EQ(listDirectory(tree.root()).at("huge"), (Seen{ST_FILE, (5LL << 30) + 7}));
}

TEST(DosLocks, RecursiveWalkNeverFollowsALinkCycle) {
    TempTree outside;
    outside.makeDir("loop");
    outside.makeLink("loop/back", "..");
    outside.makeLink("loop/self", ".");
    TempTree tree;
    tree.writeFile("top.lha", "x");
    tree.makeDir("dir");
    tree.makeLink("dir/up", "..");
    tree.makeLink("out", outside.path("loop"));
    tree.makeLink("dangling", "nowhere");

    std::map<std::string, LONG> seen;
    scanRecursively(tree.root(), "", seen, 0);
    // Type 0 marks what would close a cycle, as well as a dangling link. dir/up leads to the
    // tree's root and out/self to the directory being listed. out/back leads to the other tree's
    // root, which is new to the walk, so it is entered; there the real directory loop gets 0,
    // because the walk came in through it.
    const std::map<std::string, LONG> expected = {
        {"top.lha", ST_FILE}, {"dir", ST_USERDIR}, {"dir/up", 0},       {"out", ST_LINKDIR},
        {"out/back", ST_LINKDIR}, {"out/back/loop", 0}, {"out/self", 0}, {"dangling", 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST(DosLocks, CurrentDirIsRestoredAfterAScan) {
    TempTree tree;
    tree.writeFile("a/b/c.txt", "x");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Both views are compared, the host's working directory and the lock that DOS holds for it,
    // since one could be restored without the other.
    FileLock* currentBefore = GetCurrentDir();
    std::map<std::string, LONG> seen;
    scanRecursively(tree.root(), "", seen, 0);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    EXPECT_EQ(GetCurrentDir(), currentBefore);
    // The three entries are a, a/b and a/b/c.txt, which proves that the walk really changed
    // directory on its way down.
    EXPECT_EQ(seen.size(), 3u);
}

// The chain of ParentDir from a lock, as host paths, up to the root where it ends.
std::vector<std::string> parentChain(FileLock* lock) {
    std::vector<std::string> chain;
    // The lock passed in stays the caller's; only the parents obtained here are released.
    FileLock* level = ParentDir(lock);
    while (level != nullptr) {
        FileInfoBlock fib;
        Examine(level, &fib);
        chain.push_back(fib.fib_FileName);
        // The next parent is taken while this level is still locked, because it is found through
        // that lock.
        FileLock* up = ParentDir(level);
        UnLock(level);
        level = up;
    }
    // ParentDir returns null both at the root and on failure; an IoErr of 0 says that the climb
    // ended at the root.
    EXPECT_EQ(IoErr(), 0);
    return chain;
}

TEST(DosLocks, ParentDirClimbsThroughTheObjectNotItsName) {
    TempTree outside;
    outside.writeFile("real/file.txt", "x");
    TempTree tree;
    tree.makeDir("a/b");
    tree.makeLink("a/b/link", outside.path("real"));
    tree.makeLink("a/b/file-link", outside.path("real/file.txt"));
    const std::string outsideName = std::filesystem::path(outside.root()).filename().string();

    for (const char* name : {"a/b/link", "a/b/link/", "a/b/file-link", "a/b/link/file.txt"}) {
        FileLock* lock = Lock(tree.path(name).c_str(), ACCESS_READ);
        ASSERT_NE(lock, nullptr) << name;
        const std::vector<std::string> chain = parentChain(lock);
        ASSERT_GE(chain.size(), 2u) << name;
        EXPECT_EQ(chain.back(), "SYS") << name;
        const bool isFile = std::string(name).find("file") != std::string::npos;
        // With the trees at /tmp/T and /tmp/O, a/b/link gives the chain O, tmp, SYS, and
        // a/b/file-link gives real, O, tmp, SYS. A file therefore finds the outside tree one step
        // later, and neither chain passes through a/b.
        EXPECT_EQ(chain[isFile ? 1 : 0], outsideName) << name;
        UnLock(lock);
    }
    FileLock* root = Lock("/", ACCESS_READ);
    // A stale error is planted so that the 0 below can only come from ParentDir itself.
    SetIoErr(ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(ParentDir(root), nullptr);
    EXPECT_EQ(IoErr(), 0);
    UnLock(root);
    EXPECT_EQ(ParentDir(nullptr), nullptr);
}

TEST(DosLocks, SameLockComparesObjectsNotNames) {
    TempTree tree;
    tree.makeDir("a/b");
    tree.makeLink("to-b", "a/b");
    tree.writeFile("a/file", "x");
    FileLock* b = Lock(tree.path("a/b").c_str(), ACCESS_READ);
    FileLock* viaLink = Lock(tree.path("to-b").c_str(), ACCESS_READ);
    FileLock* viaDots = Lock(tree.path("a/b/../b/").c_str(), ACCESS_READ);
    FileLock* a = Lock(tree.path("a").c_str(), ACCESS_READ);
    FileLock* parentOfB = ParentDir(b);
    FileLock* file = Lock(tree.path("a/file").c_str(), ACCESS_READ);
    EXPECT_EQ(SameLock(b, viaLink), LOCK_SAME);
    EXPECT_EQ(SameLock(b, viaDots), LOCK_SAME);
    EXPECT_EQ(SameLock(a, parentOfB), LOCK_SAME);
    EXPECT_EQ(SameLock(a, b), LOCK_SAME_VOLUME);
    EXPECT_EQ(SameLock(a, file), LOCK_SAME_VOLUME);
    // Two locks in one temporary tree share a volume even when the objects differ; a null lock
    // matches nothing, not even the volume.
    EXPECT_EQ(SameLock(a, nullptr), LOCK_DIFFERENT);
    for (FileLock* lock : {b, viaLink, viaDots, a, parentOfB, file}) UnLock(lock);
}

// A directory and a file, each behind a link, and a link that leads nowhere.
void makeLinkedTree(TempTree& tree) {
    tree.writeFile("dir/file", "x");
    tree.makeLink("dir-link", "dir");
    tree.makeLink("file-link", "dir/file");
    tree.makeLink("dangling", "no-such-target");
}

// Only a link in last place is refused: dir-link/file is locked, because the link there is merely
// passed through. A dangling link reports that it is a link, not that its target is missing.
TEST(DosLocks, LockNoLinkTakesTheLastComponentAsItIs) {
    TempTree tree;
    makeLinkedTree(tree);
    struct Case {
        const char* name;
        LONG type;   // of the locked object; 0 when no lock is given
        LONG error;  // IoErr when no lock is given
    } cases[] = {
        {"dir", ST_USERDIR, 0},
        {"dir/file", ST_FILE, 0},
        {"dir-link/file", ST_FILE, 0},
        {"dir-link", 0, ERROR_IS_SOFT_LINK},
        {"file-link", 0, ERROR_IS_SOFT_LINK},
        {"dangling", 0, ERROR_IS_SOFT_LINK},
        {"missing", 0, ERROR_OBJECT_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the successful ones also prove that locking and examining
        // leave no error behind.
        SetIoErr(0);
        FileLock* lock = LockNoLink(tree.path(c.name).c_str(), ACCESS_READ);
        FileInfoBlock fib;
        // The block is read only after Examine has filled it; without a lock the type counts as 0,
        // as the table expects.
        EXPECT_EQ(lock && Examine(lock, &fib) ? fib.fib_DirEntryType : 0, c.type) << c.name;
        EXPECT_EQ(IoErr(), c.error) << c.name;
        UnLock(lock);
    }
}

// The name shown is that of the object reached, so dir-link shows dir. A trailing slash demands a
// directory, which is why file-link/ fails. Dots are not cancelled as text: dir/file/.. fails
// because a file cannot be passed through.
TEST(DosLocks, ExamineNamesWhatTheNameLeadsTo) {
    TempTree tree;
    makeLinkedTree(tree);
    struct Case {
        const char* name;
        const char* shown;  // fib_FileName; null when no lock is given
        LONG type;
    } cases[] = {
        {"dir", "dir", ST_USERDIR},
        {"dir/", "dir", ST_USERDIR},
        {"dir/.", "dir", ST_USERDIR},
        {"dir/file", "file", ST_FILE},
        {"dir/file/", nullptr, 0},
        {"dir-link", "dir", ST_USERDIR},
        {"dir-link/", "dir", ST_USERDIR},
        {"dir-link/file", "file", ST_FILE},
        {"file-link", "file", ST_FILE},
        {"file-link/", nullptr, 0},
        {"dir/file/..", nullptr, 0},
        {"dangling", nullptr, 0},
        {"missing", nullptr, 0},
    };
    for (const Case& c : cases) {
        FileLock* lock = Lock(tree.path(c.name).c_str(), ACCESS_READ);
        FileInfoBlock fib;
        const bool examined = lock && Examine(lock, &fib);
        EXPECT_EQ(examined, c.shown != nullptr) << c.name;
        if (examined && c.shown) {
            EXPECT_STREQ(fib.fib_FileName, c.shown) << c.name;
            EXPECT_EQ(fib.fib_DirEntryType, c.type) << c.name;
        }
        UnLock(lock);
    }
    FileLock* dots = Lock((tree.path("dir") + "/..").c_str(), ACCESS_READ);
    FileInfoBlock fib;
    ASSERT_TRUE(dots && Examine(dots, &fib));
    EXPECT_EQ(fib.fib_FileName, std::filesystem::path(tree.root()).filename().string());
    UnLock(dots);
}

TEST(DosLocks, CreateDirTreeMakesEveryMissingLevel) {
    TempTree tree;
    dosSetAssign("Mirror", tree.root());
    struct Case {
        const char* path;
        const char* made;
    } cases[] = {
        {"Mirror:game/demo/sub", "game/demo/sub"},
        {"Mirror:game/demo/", "game/demo"},
        {"Mirror:util/arc//x/", "util/arc/x"},
    };
    // The order matters: the first case already makes game/demo, so the second shows that an
    // existing directory still yields a lock.
    for (const Case& c : cases) {
        FileLock* lock = CreateDirTree(c.path);
        ASSERT_NE(lock, nullptr) << c.path;
        FileInfoBlock fib;
        EXPECT_TRUE(Examine(lock, &fib));
        EXPECT_GT(fib.fib_DirEntryType, 0);
        UnLock(lock);
        EXPECT_TRUE(std::filesystem::is_directory(tree.path(c.made))) << c.path;
    }
    tree.writeFile("blocked", "file");
    // A file in the way fails the call whether it stands in the middle of the path or at its end.
    EXPECT_EQ(CreateDirTree("Mirror:blocked/below"), nullptr);
    EXPECT_EQ(CreateDirTree("Mirror:blocked"), nullptr);
    // An empty path removes the assign, which would otherwise outlive this test and point into a
    // deleted tree.
    dosSetAssign("Mirror", "");
}

}  // namespace
