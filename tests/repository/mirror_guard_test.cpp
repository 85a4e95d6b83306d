// The mirror guard: containment with every link resolved, and the delete that checks it as it deletes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/dos.h"
#include "repository/mirror_guard.h"
#include "temp_mirror.h"

namespace {

// Checks, on real temporary directories with links between them, what counts as inside the mirror
// and that making, locking and deleting keep to it. The fixture sets up a mirror and a second
// directory; the tests add what they need and compare the answers with what the disk holds
// afterwards. Deleting is stricter than the rest: making and locking accept a link that stays
// inside, while a delete refuses a directory that is reached through a link below the mirror path.
bool isDirectoryInsideMirror(const char* mirrorPath, const char* directory) {
    const OwnedLock mirror(Lock(mirrorPath, ACCESS_READ));
    const OwnedLock object(Lock(directory, ACCESS_READ));
    return isInsideMirror(mirror.get(), object.get());
}

// A mirror with a sub-directory and links in and out, beside a directory that is not the mirror.
class MirrorGuard : public testing::Test {
protected:
    // A file holds as many x as its size, so Foo.lha reads xxx in the mirror and xxxxx elsewhere,
    // which tells the two apart after a delete.
    MirrorGuard() {
        mirror.writeFile("game/puzzle/Foo.lha", 3);
        mirror.makeLink("inside", "game/puzzle");
        mirror.makeLink("outside", elsewhere.root());
        // The target counts from game: the first .. is the mirror and the second its parent, so
        // this link leads out.
        mirror.makeLink("game/up", "../..");
        elsewhere.writeFile("Foo.lha", 5);
        elsewhere.makeLink("into-mirror", mirror.path("game"));
    }

    TempMirror mirror, elsewhere;
};

// What counts is where a path ends up, not how it is spelled: into-mirror starts outside and is
// inside, game/up starts inside and is outside. A missing path gives no lock and counts as not
// inside.
TEST_F(MirrorGuard, DirectoriesInsideOnceEveryLinkIsResolved) {
    struct Case {
        std::string directory;
        bool inside;
    } cases[] = {
        {mirror.root(), true},
        {mirror.root() + "/", true},
        {mirror.path("game"), true},
        {mirror.path("game/puzzle/"), true},
        {mirror.path("inside"), true},
        {mirror.path("game/../game/puzzle"), true},
        {elsewhere.path("into-mirror"), true},
        {mirror.path("outside"), false},
        {mirror.path("game/up"), false},
        {mirror.path(".."), false},
        {elsewhere.root(), false},
        {"/", false},
        {mirror.path("missing"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDirectoryInsideMirror(mirror.root().c_str(), c.directory.c_str()), c.inside) << c.directory;
}

// The mirror path is resolved as well, so a link to the mirror serves as its path, with or without
// a trailing slash. Nothing is inside a mirror that can't be locked.
TEST_F(MirrorGuard, MirrorNamedThroughALinkIsWhereItLeads) {
    elsewhere.makeLink("mirror-link", mirror.root());
    EXPECT_TRUE(isDirectoryInsideMirror(elsewhere.path("mirror-link").c_str(), mirror.path("game").c_str()));
    EXPECT_TRUE(isDirectoryInsideMirror(elsewhere.path("mirror-link/").c_str(), mirror.path("inside").c_str()));
    EXPECT_FALSE(isDirectoryInsideMirror(elsewhere.path("mirror-link").c_str(), elsewhere.root().c_str()));
    EXPECT_FALSE(isDirectoryInsideMirror(mirror.path("missing").c_str(), mirror.path("game").c_str()));
}

// The locks follow the links: inside/Foo.lha is the file in game/puzzle, outside/Foo.lha the one
// elsewhere. A null object, as a failed Lock gives, counts as not inside.
TEST_F(MirrorGuard, FileInsideCountsByItsDirectory) {
    const OwnedLock root(Lock(mirror.root().c_str(), ACCESS_READ));
    const OwnedLock file(Lock(mirror.path("inside/Foo.lha").c_str(), ACCESS_READ));
    const OwnedLock outsideFile(Lock(mirror.path("outside/Foo.lha").c_str(), ACCESS_READ));
    EXPECT_TRUE(isInsideMirror(root.get(), file.get()));
    EXPECT_FALSE(isInsideMirror(root.get(), outsideFile.get()));
    EXPECT_FALSE(isInsideMirror(root.get(), nullptr));
}

// A directory that is already there is a success, and missing levels are made on the way. A colon
// is an ordinary character here, so sys:x/y becomes two directories in the mirror. A way out
// through a link, a dangling link, a plain file, a .. and an empty component are each refused with
// a null lock.
TEST_F(MirrorGuard, MakesMissingDirectoriesOnlyInsideTheMirror) {
    elsewhere.makeLink("dangling", elsewhere.path("never-made"));
    mirror.makeLink("dangling", elsewhere.path("never-made"));
    mirror.writeFile("plain", 1);
    // The trailing slash lets the path of a case be appended as it stands; with the empty path it
    // names the mirror itself.
    const std::string mirrorPath = mirror.root() + "/";
    struct Case {
        const char* path;
        bool made;
    } cases[] = {
        {"", true},
        {"game", true},
        {"game/puzzle", true},
        {"util/arc/new", true},
        {"inside/deeper", true},
        {"sys:x/y", true},
        {"outside", false},
        {"outside/deeper", false},
        {"game/up/escape", false},
        {"dangling", false},
        {"dangling/below", false},
        {"plain", false},
        {"plain/below", false},
        {"game/../..", false},
        {"game//puzzle", false},
    };
    for (const Case& c : cases) {
        const OwnedLock made = makeDirectoryInsideMirror(mirrorPath.c_str(), c.path);
        EXPECT_EQ(made != nullptr, c.made) << c.path;
        // The lock is on the directory the path names, where the job's files will go.
        const OwnedLock named(Lock((mirrorPath + c.path).c_str(), ACCESS_READ));
        if (made) {
            EXPECT_EQ(SameLock(made.get(), named.get()), LOCK_SAME) << c.path;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(mirror.path("util/arc/new")));
    EXPECT_TRUE(std::filesystem::is_directory(mirror.path("game/puzzle/deeper")));
    EXPECT_TRUE(std::filesystem::is_directory(mirror.path("sys:x/y")));
    // The three are Foo.lha, into-mirror and dangling; a directory made through outside/deeper
    // would be a fourth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.root()), {}), 3) << "nothing made outside";
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path("never-made")));
    EXPECT_FALSE(makeDirectoryInsideMirror(mirror.path("missing").c_str(), "game"));
}

// Links that stay inside are followed here too, but a missing directory is a failure and not
// something to create.
TEST_F(MirrorGuard, LocksOnlyDirectoriesThatAreThereInsideTheMirror) {
    const std::string mirrorPath = mirror.root();
    EXPECT_TRUE(lockDirectoryInsideMirror(mirrorPath.c_str(), ""));
    EXPECT_TRUE(lockDirectoryInsideMirror(mirrorPath.c_str(), "game/puzzle"));
    EXPECT_TRUE(lockDirectoryInsideMirror(mirrorPath.c_str(), "inside"));
    EXPECT_FALSE(lockDirectoryInsideMirror(mirrorPath.c_str(), "outside"));
    EXPECT_FALSE(lockDirectoryInsideMirror(mirrorPath.c_str(), "game/up"));
    EXPECT_FALSE(lockDirectoryInsideMirror(mirrorPath.c_str(), "game/missing"));
    EXPECT_FALSE(std::filesystem::exists(mirror.path("game/missing"))) << "nothing is made";
}

// The directory is given relative to the mirror, empty for its top level, and the file name apart
// from it. A colon names no volume here: sys:x is a file lying in game.
TEST_F(MirrorGuard, DeleteRemovesTheFileWhereTheDiskHoldsIt) {
    mirror.writeFile("game/sys:x", 1);
    mirror.writeFile("Top.lha", 1);
    EXPECT_TRUE(deleteInsideMirror(mirror.root().c_str(), "game/puzzle", "Foo.lha"));
    EXPECT_FALSE(std::filesystem::exists(mirror.path("game/puzzle/Foo.lha")));
    EXPECT_TRUE(deleteInsideMirror(mirror.root().c_str(), "game", "sys:x"));
    EXPECT_FALSE(std::filesystem::exists(mirror.path("game/sys:x")));
    EXPECT_TRUE(deleteInsideMirror((mirror.root() + "/").c_str(), "", "Top.lha"));
    EXPECT_FALSE(std::filesystem::exists(mirror.path("Top.lha")));
    // The same call succeeded above, so the file is gone by now. IoErr must be read next, before
    // another DOS call can replace the error.
    EXPECT_FALSE(deleteInsideMirror(mirror.root().c_str(), "game", "sys:x"));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

// The ban on links starts below the mirror path; the mirror path itself may be a link.
TEST_F(MirrorGuard, ADeleteNamedThroughALinkOfTheMirrorPathStillDeletes) {
    elsewhere.makeLink("mirror-link", mirror.root());
    EXPECT_TRUE(deleteInsideMirror(elsewhere.path("mirror-link").c_str(), "game/puzzle", "Foo.lha"));
    EXPECT_FALSE(std::filesystem::exists(mirror.path("game/puzzle/Foo.lha")));
}

// "inside" leads to game/puzzle: the same file under a second path, which is no reason to delete it.
TEST_F(MirrorGuard, DeleteNeverGoesThroughALink) {
    // A level below the link targets, so that the cases cover a link as the last component and
    // also one in the middle of the path.
    mirror.writeFile("game/puzzle/deeper/Bar.lha", 2);
    mirror.makeLink("game/loop", "puzzle");
    // The two temporary directories lie side by side, so game/up followed by this name would lead
    // to elsewhere.
    const std::string outsideName = std::filesystem::path(elsewhere.root()).filename().string();
    // Each case has to fail for its own reason, so the error is compared too. The name must be a
    // single component: from game, the one with ../../ would reach the file elsewhere. The name of
    // eight characters has a zero after puzzle, so read as a C string it would shrink to the
    // directory puzzle.
    struct Case {
        std::string directory;
        std::string name;
        LONG error;
    } cases[] = {
        {"inside", "Foo.lha", ERROR_IS_SOFT_LINK},
        {"inside/deeper", "Bar.lha", ERROR_IS_SOFT_LINK},
        {"game/loop/deeper", "Bar.lha", ERROR_IS_SOFT_LINK},
        {"outside", "Foo.lha", ERROR_IS_SOFT_LINK},
        {"game/up", outsideName, ERROR_IS_SOFT_LINK},
        {"game/puzzle/Foo.lha", "Foo.lha", ERROR_OBJECT_WRONG_TYPE},
        {"game", "../../" + outsideName + "/Foo.lha", ERROR_INVALID_COMPONENT_NAME},
        {"game", "..", ERROR_INVALID_COMPONENT_NAME},
        {"game", std::string("puzzle\0x", 8), ERROR_INVALID_COMPONENT_NAME},
        {"game", "", ERROR_INVALID_COMPONENT_NAME},
        {"game/..", "Foo.lha", ERROR_INVALID_COMPONENT_NAME},
        {"game//puzzle", "Foo.lha", ERROR_INVALID_COMPONENT_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(deleteInsideMirror(mirror.root().c_str(), c.directory, c.name)) << c.directory << " " << c.name;
        EXPECT_EQ(IoErr(), c.error) << c.directory << " " << c.name;
    }
    EXPECT_EQ(elsewhere.readText("Foo.lha"), "xxxxx");
    EXPECT_EQ(mirror.readText("game/puzzle/Foo.lha"), "xxx");
    EXPECT_EQ(mirror.readText("game/puzzle/deeper/Bar.lha"), "xx");
}

// A file that is a link loses the link; what it leads to stays.
TEST_F(MirrorGuard, DeleteOfALinkRemovesOnlyTheLink) {
    mirror.makeLink("game/Alias.lha", "puzzle/Foo.lha");
    mirror.makeLink("game/Away.lha", elsewhere.path("Foo.lha"));
    EXPECT_TRUE(deleteInsideMirror(mirror.root().c_str(), "game", "Alias.lha"));
    EXPECT_TRUE(deleteInsideMirror(mirror.root().c_str(), "game", "Away.lha"));
    // Asks about the link itself. A check with exists would follow it and also report false if the
    // target had been deleted and the link left dangling.
    EXPECT_FALSE(std::filesystem::is_symlink(mirror.path("game/Alias.lha")));
    EXPECT_FALSE(std::filesystem::is_symlink(mirror.path("game/Away.lha")));
    EXPECT_EQ(mirror.readText("game/puzzle/Foo.lha"), "xxx");
    EXPECT_EQ(elsewhere.readText("Foo.lha"), "xxxxx");
}

// The scan saw a real directory; before the delete it was swapped for a link to a directory
// outside that holds a file of the same name.
TEST_F(MirrorGuard, DeleteChecksAtTheMomentItDeletes) {
    // Directory and name stay the same, but after the swap they lead to the Foo.lha of five bytes
    // outside. An answer remembered from before the swap would delete that one.
    std::filesystem::remove_all(mirror.path("game/puzzle"));
    mirror.makeLink("game/puzzle", elsewhere.root());
    EXPECT_FALSE(deleteInsideMirror(mirror.root().c_str(), "game/puzzle", "Foo.lha"));
    EXPECT_EQ(elsewhere.readText("Foo.lha"), "xxxxx");
}

// Covers a delete that succeeds, one stopped by a link and one whose directory is missing, since
// each leaves the function at a different point. DOS and the host both have a current directory,
// so both are compared.
TEST_F(MirrorGuard, DeleteKeepsTheCurrentDirectory) {
    FileLock* before = GetCurrentDir();
    const auto hostBefore = std::filesystem::current_path();
    EXPECT_TRUE(deleteInsideMirror(mirror.root().c_str(), "game/puzzle", "Foo.lha"));
    EXPECT_FALSE(deleteInsideMirror(mirror.root().c_str(), "outside", "Foo.lha"));
    EXPECT_FALSE(deleteInsideMirror(mirror.root().c_str(), "game/missing", "Foo.lha"));
    EXPECT_EQ(GetCurrentDir(), before);
    EXPECT_EQ(std::filesystem::current_path(), hostBefore);
}

}  // namespace
