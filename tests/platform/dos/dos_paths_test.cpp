// Volumes, assigns and host paths, and names relative to the current directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Checks how DOS names become host paths and how names without a volume follow the current
// directory. dosHostPath is tested as plain text translation; the other tests open, lock or create
// through the same names. Assigns and the current directory belong to the whole process, so a test
// that changes them puts them back, and a lock made current is released only after another
// directory has taken its place.
TEST(DosPaths, ResolvesVolumesAssignsAndHostNames) {
    dosSetAssign("Work", "/srv/work");
    // One assign ends in a slash and the other does not; Trail:a must still give /srv/trail/a,
    // with a single slash.
    dosSetAssign("Trail", "/srv/trail/");
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"SYS:", "/"},
        {"sys:etc/passwd", "/etc/passwd"},
        {"Work:", "/srv/work"},
        {"work:ravelport/game/x.lha", "/srv/work/ravelport/game/x.lha"},
        {"WORK:ravelport/", "/srv/work/ravelport/"},
        {"Trail:a", "/srv/trail/a"},
        {"Unknown:x", ""},
        {"/home/me/mirror/", "/home/me/mirror/"},
        {"relative/name", "relative/name"},
        {"dir/with:colon", "dir/with:colon"},
        {"/abs/with:colon", "/abs/with:colon"},
    };
    // Volume names ignore case, and a colon ends a volume name only if no slash comes before it,
    // so dir/with:colon stays a host name. An unknown volume gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(dosHostPath(c.name), c.host) << c.name;
    dosSetAssign("Work", "");
    dosSetAssign("Trail", "");
    EXPECT_EQ(dosHostPath("Work:x"), "");
}

TEST(DosPaths, ProgdirIsTheExecutablesDirectoryUntilReassigned) {
    // Kept so that the executable's own directory can be assigned again at the end.
    std::string progdir = dosHostPath("PROGDIR:");
    ASSERT_FALSE(progdir.empty());
    FileLock* lock = Lock("PROGDIR:", ACCESS_READ);
    ASSERT_NE(lock, nullptr);
    UnLock(lock);

    TempTree tree;
    tree.writeFile("ravelportgui.prefs", "MIRROR=x\n");
    dosSetAssign("PROGDIR", tree.root());
    FileHandle* file = Open("progdir:ravelportgui.prefs", MODE_OLDFILE);
    ASSERT_NE(file, nullptr);
    Close(file);
    dosSetAssign("PROGDIR", progdir);
}

TEST(DosPaths, UnknownVolumeFailsLikeAMissingFile) {
    EXPECT_EQ(Open("NoSuchVolume:file", MODE_OLDFILE), nullptr);
    // Creating must fail too, rather than make a host file whose name contains the colon.
    EXPECT_EQ(Open("NoSuchVolume:file", MODE_NEWFILE), nullptr);
    EXPECT_EQ(Lock("NoSuchVolume:", ACCESS_READ), nullptr);
    EXPECT_EQ(CreateDirTree("NoSuchVolume:a/b"), nullptr);
    EXPECT_FALSE(DeleteFile("NoSuchVolume:file"));
}

TEST(DosPaths, RelativeNamesFollowTheCurrentDirectory) {
    TempTree tree;
    tree.writeFile("inner/only-here.txt", "x");
    FileLock* inner = Lock(tree.path("inner").c_str(), ACCESS_READ);
    ASSERT_NE(inner, nullptr);
    FileLock* previous = CurrentDir(inner);
    EXPECT_EQ(GetCurrentDir(), inner);

    FileHandle* file = Open("only-here.txt", MODE_OLDFILE);
    EXPECT_NE(file, nullptr);
    Close(file);
    // An empty name locks the current directory itself, and Examine then gives that directory's
    // real name.
    FileLock* here = Lock("", ACCESS_READ);
    ASSERT_NE(here, nullptr);
    FileInfoBlock fib;
    ASSERT_TRUE(Examine(here, &fib));
    EXPECT_STREQ(fib.fib_FileName, "inner");
    UnLock(here);

    // CurrentDir hands back the very lock that was current, still to be released by whoever took
    // it.
    EXPECT_EQ(CurrentDir(previous), inner);
    EXPECT_EQ(GetCurrentDir(), previous);
    // The name that opened above is no longer found, so it was resolved against the directory and
    // not remembered.
    EXPECT_EQ(Open("only-here.txt", MODE_OLDFILE), nullptr);
    UnLock(inner);
}

TEST(DosPaths, CurrentDirNullReturnsToTheStartDirectory) {
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    FileLock* sys = Lock("SYS:", ACCESS_READ);
    ASSERT_NE(sys, nullptr);
    FileLock* previous = CurrentDir(sys);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, "/");

    // Null stands for the directory the process started in, and GetCurrentDir then reports null as
    // well.
    EXPECT_EQ(CurrentDir(nullptr), sys);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, start);
    EXPECT_EQ(GetCurrentDir(), nullptr);
    UnLock(sys);
    CurrentDir(previous);
}

TEST(DosPaths, GetCurrentDirNameNamesTheDirectoryCurrentDirMadeCurrent) {
    TempTree tree;
    tree.makeDir("mirror");
    FileLock* mirror = Lock(tree.path("mirror").c_str(), ACCESS_READ);
    ASSERT_NE(mirror, nullptr);
    FileLock* previous = CurrentDir(mirror);
    char name[4096];
    ASSERT_TRUE(GetCurrentDirName(name, sizeof name));
    char resolved[4096];
    // The temporary directory may itself be reached through a link, so the expected name is
    // resolved before the comparison.
    ASSERT_NE(realpath(tree.path("mirror").c_str(), resolved), nullptr);
    EXPECT_STREQ(name, resolved);
    char tooSmall[4];
    // A buffer too small for the name makes the call fail instead of passing off a shortened path
    // as the result.
    EXPECT_FALSE(GetCurrentDirName(tooSmall, sizeof tooSmall));
    // CurrentDir returns the mirror lock as it restores the old directory, so the lock is released
    // only once it is no longer current.
    UnLock(CurrentDir(previous));
}

TEST(DosPaths, NilTakesEverythingAndReadsAsEmpty) {
    FileHandle* nil = Open("NIL:", MODE_NEWFILE);
    ASSERT_NE(nil, nullptr);
    EXPECT_EQ(FPuts(nil, "Not found\n"), 0);
    EXPECT_TRUE(Close(nil));
    FileHandle* in = Open("nil:", MODE_OLDFILE);
    ASSERT_NE(in, nullptr);
    char buffer[8];
    // Zero bytes read means end of file, not an error, which would be -1.
    EXPECT_EQ(Read(in, buffer, sizeof buffer), 0);
    Close(in);
}

}  // namespace
