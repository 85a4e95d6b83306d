// The desktop's trash: a file moved into the trash of its own file system with its info file, and
// back again; the top directory's trash on a file system of its own; no trash, nothing moved.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "dos_test_support.h"
#include "platform/dos/dos_trash.h"
#include "platform/dos/owned_lock.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable (none: unsets it) for the length of a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (before_) setenv(name_, before_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string uid() { return std::to_string(::geteuid()); }

// The info file's three lines, the date a local time from before to just after the move.
void expectInfo(const std::string& info, const std::string& path, std::time_t before) {
    const std::string head = "[Trash Info]\nPath=" + path + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head) << info;
    const std::string date = info.substr(head.size());
    ASSERT_EQ(date.size(), 20u) << date;
    EXPECT_EQ(date.back(), '\n');
    std::tm local{};
    const char* end = strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &local);
    ASSERT_NE(end, nullptr) << date;
    EXPECT_STREQ(end, "\n");
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_GE(when, before - 1);
    EXPECT_LE(when, std::time(nullptr) + 1);
}

BOOL trashIn(const std::string& directory, const std::string& name) {
    const OwnedLock lock(Lock(directory.c_str(), SHARED_LOCK));
    return lock && MoveToTrash(lock.get(), name.c_str());
}

BOOL findTrashOf(const std::string& directory) {
    const OwnedLock lock(Lock(directory.c_str(), SHARED_LOCK));
    return lock && FindTrash(lock.get());
}

TEST(DosTrash, AFileGoesToTheDesktopsTrashWithItsInfoAndComesBackWhole) {
    TempTree tree;
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    const std::string bytes = randomBytes(70000, 1);
    const std::string name = "Caf\xC3\xA9 50% [b].lha";
    tree.writeFile("mirror/game/" + name, bytes);
    const std::string trash = tree.path("data/Trash");

    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(findTrashOf(tree.path("mirror/game")));
    ASSERT_TRUE(trashIn(tree.path("mirror/game"), name)) << IoErr();

    EXPECT_FALSE(fs::exists(tree.path("mirror/game/" + name)));
    EXPECT_EQ(tree.readFile("data/Trash/files/" + name), bytes);
    expectInfo(tree.readFile("data/Trash/info/" + name + ".trashinfo"),
               tree.path("mirror/game/") + "Caf%C3%A9%2050%25%20%5Bb%5D.lha", before);
    // Made for this user alone.
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(trash + "/files").permissions() & fs::perms::all, fs::perms::owner_all);

    // A second file of the name gets the next free one; the first stays as it was.
    tree.writeFile("mirror/game/" + name, "second");
    ASSERT_TRUE(trashIn(tree.path("mirror/game"), name));
    EXPECT_EQ(tree.readFile("data/Trash/files/" + name + ".2"), "second");
    EXPECT_TRUE(fs::exists(trash + "/info/" + name + ".2.trashinfo"));
    EXPECT_EQ(tree.readFile("data/Trash/files/" + name), bytes);

    // Restoring is a rename back.
    fs::rename(trash + "/files/" + name, tree.path("mirror/game/" + name));
    EXPECT_EQ(tree.readFile("mirror/game/" + name), bytes);
}

// A name the trash holds already without its info file (a file restored by hand, say) is never replaced.
TEST(DosTrash, AFileTheTrashHoldsWithoutInfoIsNotReplaced) {
    TempTree tree;
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    tree.writeFile("data/Trash/files/Old.lha", "kept");
    tree.writeFile("mirror/Old.lha", "new");
    ASSERT_TRUE(trashIn(tree.path("mirror"), "Old.lha"));
    EXPECT_EQ(tree.readFile("data/Trash/files/Old.lha"), "kept");
    EXPECT_EQ(tree.readFile("data/Trash/files/Old.lha.2"), "new");
    EXPECT_FALSE(fs::exists(tree.path("data/Trash/info/Old.lha.trashinfo"))) << "no info for a file that is not ours";
    EXPECT_TRUE(fs::exists(tree.path("data/Trash/info/Old.lha.2.trashinfo")));
}

TEST(DosTrash, WithoutXdgDataHomeTheTrashIsBelowHome) {
    TempTree tree;
    for (const std::optional<std::string>& data : {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
        const ScopedVariable dataHome("XDG_DATA_HOME", data);
        const ScopedVariable home("HOME", tree.path("home"));
        tree.writeFile("mirror/A.lha", "a");
        ASSERT_TRUE(trashIn(tree.path("mirror"), "A.lha")) << IoErr();
        EXPECT_EQ(tree.readFile("home/.local/share/Trash/files/A.lha"), "a");
        fs::remove_all(tree.path("home"));
    }
}

TEST(DosTrash, WhatIsNoTrashDirectoryTakesNothingAndTheFileStays) {
    TempTree tree;
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    tree.writeFile("mirror/Keep.lha", "keep");
    struct Case {
        const char* name;
        void (*layOut)(const TempTree& tree);
    } cases[] = {
        {"a file as Trash", [](const TempTree& t) { t.writeFile("data/Trash", "x"); }},
        {"a file as files/", [](const TempTree& t) { t.writeFile("data/Trash/files", "x"); }},
        {"a link as info/", [](const TempTree& t) { t.makeDir("elsewhere"); t.makeDir("data/Trash"); t.makeLink("data/Trash/info", t.path("elsewhere")); }},
    };
    for (const Case& c : cases) {
        c.layOut(tree);
        SetIoErr(0);
        EXPECT_FALSE(findTrashOf(tree.path("mirror"))) << c.name;
        EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE) << c.name;
        EXPECT_FALSE(trashIn(tree.path("mirror"), "Keep.lha")) << c.name;
        EXPECT_EQ(tree.readFile("mirror/Keep.lha"), "keep") << c.name;
        fs::remove_all(tree.path("data"));
        fs::remove_all(tree.path("elsewhere"));
    }
    fs::create_directories(tree.path("mirror/sub"));
    EXPECT_FALSE(trashIn(tree.path("mirror"), "sub"));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE) << "a directory is never trashed";
    EXPECT_FALSE(trashIn(tree.path("mirror"), "Missing.lha"));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tree.path("data/Trash/info/Missing.lha.trashinfo")));
}

// A link is moved as the link, and what it leads to stays where it is.
TEST(DosTrash, ALinkIsTrashedItselfNeverWhatItLeadsTo) {
    TempTree tree;
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    tree.writeFile("outside/Precious.lha", "precious");
    tree.makeDir("mirror");
    tree.makeLink("mirror/Alias.lha", tree.path("outside/Precious.lha"));
    ASSERT_TRUE(trashIn(tree.path("mirror"), "Alias.lha"));
    EXPECT_TRUE(fs::is_symlink(tree.path("data/Trash/files/Alias.lha")));
    EXPECT_EQ(tree.readFile("outside/Precious.lha"), "precious");
}

// A rename the directory refuses leaves no info file behind. The super-user may rename anywhere,
// so the child runs as an unprivileged user, which owns the trash but not the directory.
TEST(DosTrash, ARefusedRenameTakesItsInfoFileBack) {
    TempTree tree;
    tree.writeFile("mirror/Stuck.lha", "stuck");
    tree.makeDir("data/Trash/files");
    tree.makeDir("data/Trash/info");
    fs::permissions(tree.root(), fs::perms(0755));
    fs::permissions(tree.path("mirror"), fs::perms(0555));
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    if (::geteuid() == 0) {
        for (const char* level : {"data", "data/Trash", "data/Trash/files", "data/Trash/info"}) {
            ASSERT_EQ(::chown(tree.path(level).c_str(), 65534, 65534), 0);
        }
    }
    const int outcome = runUnprivileged([&] {
        if (trashIn(tree.path("mirror"), "Stuck.lha")) return 1;
        return IoErr() == ERROR_WRITE_PROTECTED ? 0 : 2;
    });
    fs::permissions(tree.path("mirror"), fs::perms(0755));
    if (outcome == -1) GTEST_SKIP() << "no way to run without the super-user's rights here";
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(tree.readFile("mirror/Stuck.lha"), "stuck");
    EXPECT_TRUE(fs::is_empty(tree.path("data/Trash/info")));
    EXPECT_TRUE(fs::is_empty(tree.path("data/Trash/files")));
}

// Runs body in a child process that has a tmpfs of its own mounted at mountPoint, seen by no
// other process; the child's result (0 to 253), or -1 when no file system could be mounted.
int runOnOwnFileSystem(const std::string& mountPoint, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("ravel-trash-test", mountPoint.c_str(), "tmpfs", 0, "size=8m,mode=0755") != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The checks of a child, which has no test framework: each failed one is a distinct result.
#define CHILD_CHECK(condition, result) \
    do {                               \
        if (!(condition)) return result; \
    } while (0)

TEST(DosTrash, AMirrorOnAnotherFileSystemUsesTheTopDirectorysTrash) {
    TempTree tree;
    tree.makeDir("volume");
    const ScopedVariable data("XDG_DATA_HOME", tree.path("data"));
    const std::string top = tree.path("volume");
    const int outcome = runOnOwnFileSystem(top, [&] {
        const TempTree& t = tree;
        t.writeFile("volume/mirror/game/Foo.lha", "foo bytes");
        CHILD_CHECK(trashIn(t.path("volume/mirror/game"), "Foo.lha"), 10);
        const std::string own = top + "/.Trash-" + uid();
        CHILD_CHECK(t.readFile("volume/.Trash-" + uid() + "/files/Foo.lha") == "foo bytes", 11);
        CHILD_CHECK((fs::status(own).permissions() & fs::perms::all) == fs::perms::owner_all, 12);
        CHILD_CHECK(!fs::exists(t.path("data/Trash")), 13);
        const std::string info = t.readFile("volume/.Trash-" + uid() + "/info/Foo.lha.trashinfo");
        CHILD_CHECK(info.find("\nPath=mirror/game/Foo.lha\n") != std::string::npos, 14);
        CHILD_CHECK(info.rfind("[Trash Info]\n", 0) == 0, 15);

        // An administrator's sticky .Trash takes precedence, with a directory of this user's below it.
        fs::create_directory(top + "/.Trash");
        fs::permissions(top + "/.Trash", fs::perms(01777));
        t.writeFile("volume/Bar.lha", "bar");
        CHILD_CHECK(trashIn(top, "Bar.lha"), 20);
        CHILD_CHECK(t.readFile("volume/.Trash/" + uid() + "/files/Bar.lha") == "bar", 21);
        CHILD_CHECK(t.readFile("volume/.Trash/" + uid() + "/info/Bar.lha.trashinfo").find("\nPath=Bar.lha\n") !=
                        std::string::npos, 22);

        // One that is not sticky, or is a link, is passed over.
        fs::remove_all(top + "/.Trash");
        fs::create_directory(top + "/.Trash");
        fs::permissions(top + "/.Trash", fs::perms(0777));
        t.writeFile("volume/Baz.lha", "baz");
        CHILD_CHECK(trashIn(top, "Baz.lha"), 30);
        CHILD_CHECK(t.readFile("volume/.Trash-" + uid() + "/files/Baz.lha") == "baz", 31);
        CHILD_CHECK(!fs::exists(top + "/.Trash/" + uid()), 32);
        fs::remove_all(top + "/.Trash");
        fs::create_directory(top + "/shared");
        fs::permissions(top + "/shared", fs::perms(01777));
        fs::create_directory_symlink(top + "/shared", top + "/.Trash");
        t.writeFile("volume/Qux.lha", "qux");
        CHILD_CHECK(trashIn(top, "Qux.lha"), 40);
        CHILD_CHECK(t.readFile("volume/.Trash-" + uid() + "/files/Qux.lha") == "qux", 41);
        CHILD_CHECK(fs::is_empty(top + "/shared"), 42);

        // Without a trash of its own to be had, nothing is moved.
        fs::remove(top + "/.Trash");
        fs::remove_all(own);
        t.writeFile("volume/.Trash-" + uid(), "no directory");
        t.writeFile("volume/Stay.lha", "stay");
        CHILD_CHECK(!findTrashOf(top), 50);
        CHILD_CHECK(!trashIn(top, "Stay.lha"), 51);
        CHILD_CHECK(t.readFile("volume/Stay.lha") == "stay", 52);
        return 0;
    });
    if (outcome == -1) GTEST_SKIP() << "no file system of its own can be mounted here";
    EXPECT_EQ(outcome, 0) << "the check that failed, numbered in the test";
    EXPECT_FALSE(fs::exists(tree.path("data/Trash"))) << "the desktop's trash lies on another file system";
}

}  // namespace
