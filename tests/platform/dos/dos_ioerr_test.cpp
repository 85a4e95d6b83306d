// Why a DOS call failed: a full disk, a directory or file the process may not write, in IoErr's numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Every write to /dev/full fails with "no space left on the device", as a full disk does; the
// stream's buffer may take a short write, so the failure shows at the latest when it is flushed.
TEST(DosIoErr, FullDiskFailsWritesFlushSyncAndClose) {
    const std::string block(256 * 1024, 'b');
    struct Case {
        const char* name;
        bool (*fails)(FileHandle* file, const std::string& block);
    } cases[] = {
        {"Write", [](FileHandle* f, const std::string& b) { return Write(f, b.data(), LONG(b.size())) == -1; }},
        {"FPuts", [](FileHandle* f, const std::string& b) { return FPuts(f, b.c_str()) == -1; }},
        {"FPrintf", [](FileHandle* f, const std::string& b) { return FPrintf(f, "%s", b.c_str()) == -1; }},
        {"Flush", [](FileHandle* f, const std::string&) { return Write(f, "x", 1) == 1 && !Flush(f); }},
        {"SyncFile", [](FileHandle* f, const std::string&) { return Write(f, "x", 1) == 1 && !SyncFile(f); }},
        {"StartSyncFile", [](FileHandle* f, const std::string&) { return Write(f, "x", 1) == 1 && !StartSyncFile(f); }},
    };
    for (const Case& c : cases) {
        FileHandle* file = Open("/dev/full", MODE_NEWFILE);
        ASSERT_NE(file, nullptr) << c.name;
        SetIoErr(0);
        EXPECT_TRUE(c.fails(file, block)) << c.name;
        EXPECT_EQ(IoErr(), ERROR_DISK_FULL) << c.name;
        Close(file);
    }
    FileHandle* file = Open("/dev/full", MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Write(file, "short", 5), 5);
    SetIoErr(0);
    EXPECT_FALSE(Close(file));
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
}

// Bytes a failed write dropped are gone, so nothing after it may report the file as written.
TEST(DosIoErr, AFailedWriteStaysFailedThroughFlushSyncAndClose) {
    const std::string block(256 * 1024, 'b');
    FileHandle* file = Open("/dev/full", MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Write(file, block.data(), LONG(block.size())), -1);
    for (BOOL (*call)(FileHandle*) : {Flush, StartSyncFile, SyncFile, Close}) {
        SetIoErr(0);
        EXPECT_FALSE(call(file));
        EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    }
}

// A disk that filled in the middle of a file: the bytes that reached it whole can be kept, cut to
// a length before the failure, and the file then counts as written again; never bytes past it.
TEST(DosIoErr, AFileCutBeforeAFailedWriteKeepsItsWholeBytesAndIsWrittenAgain) {
    TempTree tree;
    const std::string path = tree.path("part");
    std::string bytes(10000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    dosLimitFileSpace(path, 6000);
    FileHandle* file = Open(path.c_str(), MODE_NEWFILE);
    dosLimitFileSpace(path, -1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Write(file, bytes.data(), 4000), 4000);
    SetIoErr(0);
    EXPECT_EQ(Write(file, bytes.data() + 4000, 6000), -1);
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    EXPECT_EQ(SetFileSize(file, 6001, OFFSET_BEGINNING), -1) << "a byte past what reached the disk";
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    EXPECT_FALSE(SyncFile(file));
    EXPECT_EQ(SetFileSize(file, -904, OFFSET_END), 5096);
    EXPECT_TRUE(SyncFile(file));
    // Writing goes on at the new end.
    EXPECT_EQ(Write(file, "!", 1), 1);
    EXPECT_TRUE(Close(file));
    EXPECT_EQ(tree.readFile("part"), bytes.substr(0, 5096) + "!");
}

// The super-user may write anywhere, so each case runs as an unprivileged user; the tree is made
// by this process, the calls are made by the child.
TEST(DosIoErr, WithoutPermissionCallsFailWriteProtected) {
    TempTree tree;
    tree.writeFile("locked/old.lha", "old");
    tree.writeFile("locked/stay.lha", "stay");
    tree.writeFile("open/readonly.lha", "ro");
    tree.writeFile("open/mine.lha", "mine");
    std::filesystem::permissions(tree.root(), std::filesystem::perms(0755));
    std::filesystem::permissions(tree.path("open"), std::filesystem::perms(0777));
    std::filesystem::permissions(tree.path("open/mine.lha"), std::filesystem::perms(0666));
    std::filesystem::permissions(tree.path("open/readonly.lha"), std::filesystem::perms(0444));
    std::filesystem::permissions(tree.path("locked"), std::filesystem::perms(0555));
    struct Case {
        const char* name;
        bool (*fails)(const TempTree& tree);
    } cases[] = {
        {"Open in a read-only directory", [](const TempTree& t) { return !Open(t.path("locked/new.lha").c_str(), MODE_NEWFILE); }},
        {"Open a read-only file", [](const TempTree& t) { return !Open(t.path("open/readonly.lha").c_str(), MODE_NEWFILE); }},
        {"CreateDir", [](const TempTree& t) { return !CreateDir(t.path("locked/sub").c_str()); }},
        {"CreateDirTree", [](const TempTree& t) { return !CreateDirTree(t.path("locked/a/b").c_str()); }},
        {"DeleteFile", [](const TempTree& t) { return !DeleteFile(t.path("locked/stay.lha").c_str()); }},
        {"Rename into it", [](const TempTree& t) { return !Rename(t.path("open/mine.lha").c_str(), t.path("locked/old.lha").c_str()); }},
    };
    for (const Case& c : cases) {
        const int outcome = runUnprivileged([&] {
            SetIoErr(0);
            if (!c.fails(tree)) return 1;
            return IoErr() == ERROR_WRITE_PROTECTED ? 0 : 2;
        });
        if (outcome == -1) GTEST_SKIP() << "no way to run without the super-user's rights here";
        EXPECT_EQ(outcome, 0) << c.name << (outcome == 1 ? ": succeeded" : ": another IoErr");
    }
    std::filesystem::permissions(tree.path("locked"), std::filesystem::perms(0755));
    EXPECT_EQ(tree.readFile("locked/old.lha"), "old");
    EXPECT_EQ(tree.readFile("locked/stay.lha"), "stay");
    EXPECT_FALSE(std::filesystem::exists(tree.path("locked/new.lha")));
}

}  // namespace
