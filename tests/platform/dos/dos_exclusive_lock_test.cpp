// Exclusive locks of directories: refused while another process or another lock holds one,
// free again once it is given up or its process ends, and never in the way of shared locks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos_test_support.h"
#include "lock_holder.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"

namespace {

// Checks who may hold an exclusive directory lock, both between processes, with LockHolder as the
// other side, and between two locks of this process. The exclusive locks taken here come from
// lockExclusively as an OwnedLock, which gives the lock up when it is reset or destroyed, so
// scopes and temporaries decide how long a directory stays taken. A refusal shows as a null lock
// with its reason in IoErr.
OwnedLock lockExclusively(const std::string& path) { return OwnedLock(Lock(path.c_str(), EXCLUSIVE_LOCK)); }

TEST(DosExclusiveLock, AnotherProcessIsRefusedWhileOneIsHeldAndNeitherWaits) {
    TempTree tree;
    tree.makeDir("mirror");
    const std::string mirror = tree.path("mirror");
    {
        LockHolder other(mirror);
        ASSERT_TRUE(other.holds()) << other.answer();
        // Clears the reason first, so that a value left by an earlier call cannot pass for the
        // answer of this one.
        SetIoErr(0);
        EXPECT_EQ(lockExclusively(mirror), nullptr);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE);
        // Reading is never in the way.
        EXPECT_NE(OwnedLock(Lock(mirror.c_str(), SHARED_LOCK)), nullptr);
        EXPECT_TRUE(other.release());
    }
    OwnedLock mine = lockExclusively(mirror);
    ASSERT_NE(mine, nullptr);
    LockHolder other(mirror);
    // The roles are now swapped: mine lives until the end of the test, so the other process is the
    // one refused, and it reports the same code.
    EXPECT_EQ(other.answer(), "refused " + std::to_string(ERROR_OBJECT_IN_USE));
}

TEST(DosExclusiveLock, AProcessThatEndsWithoutUnLockLeavesTheDirectoryFree) {
    TempTree tree;
    tree.makeDir("mirror");
    LockHolder crashing(tree.path("mirror"));
    ASSERT_TRUE(crashing.holds()) << crashing.answer();
    // The holder gets no chance to give the lock up itself, so the lock has to vanish with its
    // process.
    crashing.kill();
    EXPECT_NE(lockExclusively(tree.path("mirror")), nullptr);
}

TEST(DosExclusiveLock, ASecondLockOfThisProcessIsRefusedEvenThroughALinkUntilTheFirstGoes) {
    TempTree tree;
    tree.makeDir("mirror");
    tree.makeLink("alias", "mirror");
    OwnedLock first = lockExclusively(tree.path("mirror"));
    ASSERT_NE(first, nullptr);
    // A trailing slash and a link are other spellings of the same directory, so a check that
    // compared path texts would miss them.
    for (const std::string& name : {tree.path("mirror"), tree.path("mirror/"), tree.path("alias")}) {
        SetIoErr(0);
        EXPECT_EQ(lockExclusively(name), nullptr) << name;
        EXPECT_EQ(IoErr(), ERROR_OBJECT_IN_USE) << name;
    }
    first.reset();
    EXPECT_NE(lockExclusively(tree.path("alias")), nullptr);
}

TEST(DosExclusiveLock, LeavesNoFileInTheDirectory) {
    TempTree tree;
    tree.writeFile("mirror/game/a.lha", "a");
    OwnedLock lock = lockExclusively(tree.path("mirror"));
    ASSERT_NE(lock, nullptr);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(tree.path("mirror"))) ++entries;
    // The two entries are game and game/a.lha; a lock file anywhere below mirror would make it
    // three.
    EXPECT_EQ(entries, 2u);
}

struct RefusedCase {
    const char* name;
    const char* path;  // below the temporary tree
    LONG ioError;
};

// GoogleTest finds this function through the type of its argument and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.name; }

class DosExclusiveLockRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(DosExclusiveLockRefusedTest, FailsWithItsReason) {
    TempTree tree;
    tree.writeFile("file.lha", "a");
    SetIoErr(0);
    EXPECT_EQ(lockExclusively(tree.path(GetParam().path)), nullptr);
    EXPECT_EQ(IoErr(), GetParam().ioError);
}

// One path exists but is no directory, the other does not exist, and the two must be told apart by
// their codes. The lambda makes the name of each case part of its test name.
INSTANTIATE_TEST_SUITE_P(Objects, DosExclusiveLockRefusedTest,
                         testing::Values(RefusedCase{"file", "file.lha", ERROR_OBJECT_WRONG_TYPE},
                                         RefusedCase{"missing", "missing", ERROR_OBJECT_NOT_FOUND}),
                         [](const testing::TestParamInfo<RefusedCase>& refused) { return std::string(refused.param.name); });

}  // namespace
