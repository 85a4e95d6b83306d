// The calls on the entries of a locked directory: what each does with what it finds at a name,
// and a directory whose path is changed under its lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"

namespace {

namespace fs = std::filesystem;

// Exercises the calls that take a locked directory and the name of one entry in it, and
// CurrentDir, which enters a locked directory. The table tests plant one kind of object at "dir/x"
// with put(), lock "dir" through lockOf(), make the call, then check the result, IoErr and what is
// left at the name. A second tree, Outside, holds the file that planted links lead to, and must
// come through unchanged. IoErr is set before a call whose error is checked, so a code left by an
// earlier call cannot pass for the expected one. Locks are declared after their trees and so are
// released before them.
OwnedLock lockOf(const std::string& path) { return OwnedLock(Lock(path.c_str(), ACCESS_READ)); }

// What a case puts at the name "x" of the locked directory before the call.
enum class Held { Nothing, OwnFile, HardLinkOut, LinkOut, DanglingLink, Pipe, EmptyDirectory, OtherOwnersFile };

// Puts it there; outside's file "precious" is what the links lead to.
void put(Held held, const TempTree& tree, const TempTree& outside) {
    // "dir" must exist by now: creating a link or a pipe makes no parent directories.
    const std::string x = tree.path("dir/x");
    switch (held) {
    case Held::Nothing: break;
    case Held::OwnFile: tree.writeFile("dir/x", "mine"); break;
    // Both names now stand for one file with a link count of 2, so truncating or writing "dir/x"
    // in place would change "precious" as well.
    case Held::HardLinkOut: fs::create_hard_link(outside.path("precious"), x); break;
    case Held::LinkOut: fs::create_symlink(outside.path("precious"), x); break;
    // The target does not exist. An open that followed the link and created the file would make it
    // in the outside tree, which expectUntouched() looks for.
    case Held::DanglingLink: fs::create_symlink(outside.path("made-through-the-link"), x); break;
    // A failed ASSERT leaves put() only, not the test that called it, and it needs a function
    // returning void.
    case Held::Pipe: ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0); break;
    case Held::EmptyDirectory: tree.makeDir("dir/x"); break;
    case Held::OtherOwnersFile:
        tree.writeFile("dir/x", "theirs");
        // Giving a file away takes super-user rights, so the caller has to leave this case out
        // without them.
        ASSERT_EQ(::chown(x.c_str(), 65534, 65534), 0);
        break;
    }
}

// The constructor writes "precious" first, so an Outside must be built before put() makes links to
// it.
struct Outside {
    TempTree tree;
    Outside() { tree.writeFile("precious", "keep"); }
    // The outside file has its bytes, and nothing was made through a link.
    void expectUntouched(const char* what) const {
        EXPECT_EQ(tree.readFile("precious"), "keep") << what;
        EXPECT_FALSE(fs::exists(tree.path("made-through-the-link"))) << what;
    }
};

TEST(DosEntries, NewFileReplacesWhateverHoldsTheNameAndNeverWritesThroughIt) {
    const struct {
        const char* what;
        Held held;
        LONG failure;  // 0: the new file is made
    } cases[] = {
        {"nothing", Held::Nothing, 0},
        {"a file", Held::OwnFile, 0},
        {"a hard link to a file outside", Held::HardLinkOut, 0},
        {"a link to a file outside", Held::LinkOut, 0},
        {"a dangling link", Held::DanglingLink, 0},
        {"a named pipe", Held::Pipe, 0},
        {"a directory", Held::EmptyDirectory, ERROR_OBJECT_WRONG_TYPE},
    };
    for (const auto& c : cases) {
        TempTree tree;
        const Outside outside;
        tree.makeDir("dir");
        // The object is planted before the lock is taken and the file opened, so OpenIn meets it
        // as something already there.
        put(c.held, tree, outside.tree);
        const OwnedLock dir = lockOf(tree.path("dir"));
        SetIoErr(0);
        FileHandle* file = OpenIn(dir.get(), "x", MODE_NEWFILE);
        // Checked before a byte is written, because opening alone could already have emptied
        // "precious" or created the dangling link's target.
        outside.expectUntouched(c.what);
        if (c.failure != 0) {
            EXPECT_EQ(file, nullptr) << c.what;
            EXPECT_EQ(IoErr(), c.failure) << c.what;
            // A directory is the one thing a new file does not replace, and the failed open must
            // leave it in place.
            EXPECT_TRUE(fs::is_directory(tree.path("dir/x"))) << c.what;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.what;
        EXPECT_EQ(Write(file, "new", 3), 3) << c.what;
        EXPECT_TRUE(Close(file)) << c.what;
        outside.expectUntouched(c.what);
        // In the hard link case the count was 2. It falls to 1 only if the name was taken off the
        // old file; truncating that file in place would leave it at 2.
        EXPECT_EQ(fs::hard_link_count(outside.tree.path("precious")), 1u) << c.what;
        // symlink_status does not follow links, so a link still standing at the name would be seen
        // as a link and fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tree.path("dir/x")))) << c.what;
        EXPECT_EQ(fs::hard_link_count(tree.path("dir/x")), 1u) << c.what;
        EXPECT_EQ(tree.readFile("dir/x"), "new") << c.what;
    }
}

// Unlike MODE_NEWFILE, this mode neither creates nor replaces: it opens a regular file that has
// one link and belongs to the user, and leaves anything else where it is. Symbolic links get an
// error of their own, while hard links, pipes, directories and other users' files share
// ERROR_OBJECT_WRONG_TYPE.
TEST(DosEntries, ReadWriteOpensOnlyAFileTheProgramMayHaveMade) {
    const struct {
        const char* what;
        Held held;
        LONG failure;  // 0: opened
    } cases[] = {
        {"a file of the user's, with one link", Held::OwnFile, 0},
        {"nothing", Held::Nothing, ERROR_OBJECT_NOT_FOUND},
        {"a hard link to a file outside", Held::HardLinkOut, ERROR_OBJECT_WRONG_TYPE},
        {"a link to a file outside", Held::LinkOut, ERROR_IS_SOFT_LINK},
        {"a dangling link", Held::DanglingLink, ERROR_IS_SOFT_LINK},
        {"a named pipe", Held::Pipe, ERROR_OBJECT_WRONG_TYPE},
        {"a directory", Held::EmptyDirectory, ERROR_OBJECT_WRONG_TYPE},
        {"a file of another user", Held::OtherOwnersFile, ERROR_OBJECT_WRONG_TYPE},
    };
    for (const auto& c : cases) {
        // Only the super-user can give a file away.
        if (c.held == Held::OtherOwnersFile && ::geteuid() != 0) continue;
        TempTree tree;
        const Outside outside;
        tree.makeDir("dir");
        put(c.held, tree, outside.tree);
        const OwnedLock dir = lockOf(tree.path("dir"));
        SetIoErr(0);
        FileHandle* file = OpenIn(dir.get(), "x", MODE_READWRITE);
        if (c.failure != 0) {
            EXPECT_EQ(file, nullptr) << c.what;
            EXPECT_EQ(IoErr(), c.failure) << c.what;
            // The handle is null when the case passes, which Close accepts. If the open succeeded
            // against expectation, this releases it.
            Close(file);
            outside.expectUntouched(c.what);
            // The status of the entry itself is asked for, since a plain exists() would follow the
            // dangling link and report nothing there. It also shows that a missing file was not
            // created.
            EXPECT_EQ(fs::exists(fs::symlink_status(tree.path("dir/x"))), c.held != Held::Nothing) << c.what;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.what;
        char bytes[4] = {};
        // Reading 2 of the 4 bytes of "mine" leaves the position at 2. The move to the end puts
        // the "+" at offset 4, giving "mine+" rather than overwriting the "n".
        EXPECT_EQ(Read(file, bytes, 2), 2);
        EXPECT_TRUE(ChangeFilePosition(file, 0, OFFSET_END));
        EXPECT_EQ(Write(file, "+", 1), 1);
        EXPECT_TRUE(Close(file));
        EXPECT_EQ(tree.readFile("dir/x"), "mine+");
    }
}

TEST(DosEntries, OldFileReadsAFileButNeverThroughALink) {
    TempTree tree;
    const Outside outside;
    tree.writeFile("dir/x", "mine");
    fs::create_symlink(outside.tree.path("precious"), tree.path("dir/link"));
    const OwnedLock dir = lockOf(tree.path("dir"));
    FileHandle* file = OpenIn(dir.get(), "x", MODE_OLDFILE);
    ASSERT_NE(file, nullptr);
    char bytes[8] = {};
    // Asking for 8 bytes of a 4-byte file gives a short count, not an error.
    EXPECT_EQ(Read(file, bytes, sizeof bytes), 4);
    // A handle opened with MODE_OLDFILE is for reading, and a write on it answers -1.
    EXPECT_EQ(Write(file, "x", 1), -1);
    EXPECT_TRUE(Close(file));
    SetIoErr(0);
    // The link's target exists and is readable, so the refusal is owed to the link alone.
    EXPECT_EQ(OpenIn(dir.get(), "link", MODE_OLDFILE), nullptr);
    EXPECT_EQ(IoErr(), ERROR_IS_SOFT_LINK);
    SetIoErr(0);
    EXPECT_EQ(OpenIn(dir.get(), "missing", MODE_OLDFILE), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

using EntryCall = std::function<bool(FileLock* directory, const char* name)>;

// Wraps each call as a function that is true on success, so that one loop can put them all to the
// same bad input. Locks gained by accident are released by the temporary OwnedLock, and the OpenIn
// entry closes its handle before testing it, which works for null too. RenameIn appears twice,
// with the tested name as source and as target; the other name is a valid one, so a refusal comes
// from the tested name.
const std::vector<std::pair<const char*, EntryCall>>& entryCalls() {
    static const std::vector<std::pair<const char*, EntryCall>> calls = {
        {"OpenIn", [](FileLock* d, const char* n) { FileHandle* f = OpenIn(d, n, MODE_NEWFILE); return Close(f) && f; }},
        {"LockIn", [](FileLock* d, const char* n) { return OwnedLock(LockIn(d, n, ACCESS_READ)) != nullptr; }},
        {"LockNoLinkIn", [](FileLock* d, const char* n) { return OwnedLock(LockNoLinkIn(d, n, ACCESS_READ)) != nullptr; }},
        {"CreateDirIn", [](FileLock* d, const char* n) { return OwnedLock(CreateDirIn(d, n)) != nullptr; }},
        {"DeleteFileIn", [](FileLock* d, const char* n) { return DeleteFileIn(d, n) != 0; }},
        {"RenameIn from", [](FileLock* d, const char* n) { return RenameIn(d, n, "renamed") != 0; }},
        {"RenameIn to", [](FileLock* d, const char* n) { return RenameIn(d, "file", n) != 0; }},
    };
    return calls;
}

TEST(DosEntries, ANameThatIsNoEntryOrALockThatIsNoDirectoryIsRefused) {
    TempTree tree;
    tree.writeFile("dir/file", "stays");
    // "sub/deeper" really exists, so its refusal below is due to the slash and not to a missing
    // file.
    tree.writeFile("dir/sub/deeper", "stays");
    const OwnedLock dir = lockOf(tree.path("dir"));
    const OwnedLock file = lockOf(tree.path("dir/file"));
    for (const auto& [call, run] : entryCalls()) {
        // The cast gives null the same type as the strings; without it the type of the list could
        // not be deduced.
        for (const char* name : {"", ".", "..", "sub/deeper", "sub/", static_cast<const char*>(nullptr)}) {
            SetIoErr(0);
            EXPECT_FALSE(run(dir.get(), name)) << call << " " << (name ? name : "null");
            EXPECT_EQ(IoErr(), ERROR_INVALID_COMPONENT_NAME) << call << " " << (name ? name : "null");
        }
        // "new" is a valid name, so the lock is all there is to refuse. No such entry exists, yet
        // the error is the wrong type and not "not found": the directory is judged before the name
        // is looked up.
        for (FileLock* notADirectory : {file.get(), static_cast<FileLock*>(nullptr)}) {
            SetIoErr(0);
            EXPECT_FALSE(run(notADirectory, "new")) << call;
            EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE) << call;
        }
    }
    // The refused calls must have had no effect: nothing deleted, truncated, renamed or made.
    EXPECT_EQ(tree.readFile("dir/file"), "stays");
    EXPECT_EQ(tree.readFile("dir/sub/deeper"), "stays");
    EXPECT_FALSE(fs::exists(tree.path("dir/renamed")));
    EXPECT_FALSE(fs::exists(tree.path("dir/new")));
}

// The directory is renamed and a link to another put at its path after it was locked: every call
// still finds its entries in the directory the lock holds, and nothing reaches what the link leads to.
TEST(DosEntries, ALinkPutOnTheLockedPathSinceChangesNothing) {
    TempTree tree;
    const Outside outside;
    tree.writeFile("dir/old", "old");
    tree.writeFile("dir/a", "a");
    // The outside tree gets the same names, so a call that went by the path would succeed there
    // and change these files instead of failing visibly.
    outside.tree.writeFile("old", "outside's");
    outside.tree.writeFile("a", "outside's");
    // The lock has to be taken before the rename: from then on "dir" leads to the outside tree,
    // while the lock still holds the directory now called "moved".
    const OwnedLock dir = lockOf(tree.path("dir"));
    fs::rename(tree.path("dir"), tree.path("moved"));
    fs::create_directory_symlink(outside.tree.root(), tree.path("dir"));

    FileHandle* file = OpenIn(dir.get(), "new", MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Close(file));
    EXPECT_TRUE(DeleteFileIn(dir.get(), "old"));
    EXPECT_TRUE(RenameIn(dir.get(), "a", "b"));
    const OwnedLock made(CreateDirIn(dir.get(), "made"));
    ASSERT_NE(made, nullptr);
    // "b" exists only if the rename above took place in the locked directory.
    const OwnedLock found(LockIn(dir.get(), "b", ACCESS_READ));
    FileInfoBlock info;
    ASSERT_TRUE(Examine(found.get(), &info));
    EXPECT_STREQ(info.fib_FileName, "b");

    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(tree.path("moved"))) moved.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(moved.begin(), moved.end());
    // "old" was deleted, "a" became "b", and "made" and "new" were added.
    EXPECT_EQ(moved, (std::vector<std::string>{"b", "made", "new"}));
    EXPECT_EQ(outside.tree.readFile("old"), "outside's");
    EXPECT_EQ(outside.tree.readFile("a"), "outside's");
    EXPECT_FALSE(fs::exists(outside.tree.path("new")));
    outside.expectUntouched("after the calls");
}

TEST(DosEntries, DeleteAndRenameTakeALinkItselfNeverWhatItLeadsTo) {
    TempTree tree;
    const Outside outside;
    tree.writeFile("dir/whole", "new info");
    tree.makeDir("dir/empty");
    tree.writeFile("dir/full/inside", "stays");
    fs::create_symlink(outside.tree.path("precious"), tree.path("dir/link"));
    // "info" is a second name of "precious". Renaming "whole" onto it must replace the name and
    // leave the shared file's bytes alone.
    fs::create_hard_link(outside.tree.path("precious"), tree.path("dir/info"));
    const OwnedLock dir = lockOf(tree.path("dir"));

    EXPECT_TRUE(DeleteFileIn(dir.get(), "link"));
    // Asks about the link itself; following it would find "precious" and say the entry still
    // exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree.path("dir/link"))));
    EXPECT_TRUE(RenameIn(dir.get(), "whole", "info"));
    EXPECT_EQ(tree.readFile("dir/info"), "new info");
    outside.expectUntouched("a rename over a hard link and the delete of a link");

    // DeleteFileIn also removes a directory, provided it is empty.
    EXPECT_TRUE(DeleteFileIn(dir.get(), "empty"));
    EXPECT_FALSE(fs::exists(tree.path("dir/empty")));
    SetIoErr(0);
    EXPECT_FALSE(DeleteFileIn(dir.get(), "full"));
    EXPECT_EQ(IoErr(), ERROR_DIRECTORY_NOT_EMPTY);
    SetIoErr(0);
    EXPECT_FALSE(DeleteFileIn(dir.get(), "missing"));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(tree.readFile("dir/full/inside"), "stays");
}

TEST(DosEntries, LockInFollowsALinkLockNoLinkInAndCreateDirInDoNot) {
    TempTree tree;
    tree.makeDir("dir/real");
    fs::create_directory_symlink(tree.path("dir/real"), tree.path("dir/link"));
    const OwnedLock dir = lockOf(tree.path("dir"));
    const OwnedLock real = lockOf(tree.path("dir/real"));

    const OwnedLock followed(LockIn(dir.get(), "link", ACCESS_READ));
    // SameLock compares what the locks hold, so it shows that the link led to "real" and was not
    // locked as an object of its own.
    EXPECT_EQ(SameLock(followed.get(), real.get()), LOCK_SAME);
    SetIoErr(0);
    EXPECT_EQ(OwnedLock(LockNoLinkIn(dir.get(), "link", ACCESS_READ)), nullptr);
    EXPECT_EQ(IoErr(), ERROR_IS_SOFT_LINK);
    const OwnedLock plain(LockNoLinkIn(dir.get(), "real", ACCESS_READ));
    EXPECT_EQ(SameLock(plain.get(), real.get()), LOCK_SAME);

    SetIoErr(0);
    // A link counts as something already holding the name, even when it leads to a directory that
    // could be used.
    EXPECT_EQ(OwnedLock(CreateDirIn(dir.get(), "link")), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    const OwnedLock made(CreateDirIn(dir.get(), "made"));
    FileInfoBlock info;
    ASSERT_TRUE(Examine(made.get(), &info));
    EXPECT_EQ(info.fib_DirEntryType, ST_USERDIR);
    EXPECT_STREQ(info.fib_FileName, "made");
    // Two exclusive locks of one directory exclude each other here as by Lock.
    const OwnedLock first(LockIn(dir.get(), "made", EXCLUSIVE_LOCK));
    // The lock from CreateDirIn is still held here and must not stop the first exclusive one.
    ASSERT_NE(first, nullptr);
    SetIoErr(0);
    EXPECT_EQ(OwnedLock(LockIn(dir.get(), "made", EXCLUSIVE_LOCK)), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
}

// A failed fchdir leaves the current directory and the lock's owner as they were, and says so.
TEST(DosEntries, CurrentDirReportsADirectoryItCannotEnter) {
    TempTree tree;
    tree.writeFile("file", "x");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The process's working directory and the lock recorded as current are two separate things,
    // and a failed call must leave both unchanged. That is why getcwd and GetCurrentDir are both
    // compared.
    FileLock* currentBefore = GetCurrentDir();
    FileLock* file = Lock(tree.path("file").c_str(), ACCESS_READ);
    ASSERT_NE(file, nullptr);
    SetIoErr(0);
    EXPECT_EQ(CurrentDir(file), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(GetCurrentDir(), currentBefore);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    FileInfoBlock info;
    EXPECT_TRUE(Examine(file, &info)) << "the lock is still the caller's";
    UnLock(file);

    // A directory that may not be searched, locked before its mode said so.
    tree.makeDir("shut");
    // The unprivileged run needs to pass through the root of the tree to reach "shut".
    fs::permissions(tree.root(), fs::perms(0755));
    // Only a directory's owner or the super-user may change its mode, so under the super-user
    // "shut" is given away for the chmod in the run below.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(tree.path("shut").c_str(), 65534, 65534), 0);
    }
    // The outcome is 0 when the directory was refused as expected, 1 when the preparation failed,
    // 2 when the refusal or what it left behind was wrong, and -1 when the run could not take
    // place.
    const int outcome = runUnprivileged([&] {
        FileLock* shut = Lock(tree.path("shut").c_str(), ACCESS_READ);
        // The lock comes first, because a directory with mode 0 could no longer be opened for it.
        if (shut == nullptr || ::chmod(tree.path("shut").c_str(), 0) != 0) return 1;
        FileLock* current = GetCurrentDir();
        SetIoErr(0);
        // The operands run from left to right, so IoErr is read after CurrentDir has set it. The
        // answer is kept so that the mode can be restored and the lock released before returning.
        const bool refused = CurrentDir(shut) == nullptr && IoErr() == ERROR_WRITE_PROTECTED && GetCurrentDir() == current;
        ::chmod(tree.path("shut").c_str(), 0700);
        UnLock(shut);
        return refused ? 0 : 2;
    });
    if (outcome == -1) GTEST_SKIP() << "no way to run without the super-user's rights here";
    EXPECT_EQ(outcome, 0);

    // Success hands back the previous lock, null with IoErr 0 for the start directory.
    FileLock* dir = Lock(tree.root().c_str(), ACCESS_READ);
    // A non-zero code is planted so that the 0 expected below must come from CurrentDir itself.
    SetIoErr(ERROR_OBJECT_NOT_FOUND);
    FileLock* previous = CurrentDir(dir);
    EXPECT_EQ(previous, currentBefore);
    // Null is also what a failure returns, so IoErr 0 is what tells a caller that it stands for
    // the start directory.
    if (previous == nullptr) {
        EXPECT_EQ(IoErr(), 0);
    }
    // Going back returns the caller's own lock, and only then is it released, so no released lock
    // stays current.
    EXPECT_EQ(CurrentDir(previous), dir);
    UnLock(dir);
}

}  // namespace
