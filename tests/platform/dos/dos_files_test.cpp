// Files and the console: open modes, reading in lines and pieces, formatted writes, sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Tests the calls that open files by path and work on the handles, the captured console, rename
// and delete, and the flushing of files and volumes. readAllLines() calls FGets until it answers
// null and keeps each piece as delivered, so a test can see where a long line was split. Files are
// prepared and read back through TempTree rather than the calls under test. Handles are closed
// before their contents are compared, because written bytes may still be buffered until then.
std::vector<std::string> readAllLines(FileHandle* file, ULONG bufferSize) {
    std::vector<std::string> pieces;
    std::vector<char> buffer(bufferSize);
    while (FGets(file, buffer.data(), bufferSize) != nullptr) pieces.emplace_back(buffer.data());
    return pieces;
}

TEST(DosFiles, NewFileCreatesAndTruncatesOldFileReads) {
    TempTree tree;
    // Longer than a short first write, so that a missing truncation would show as old text left
    // behind.
    tree.writeFile("data.txt", "old content that is longer");
    FileHandle* out = Open(tree.path("data.txt").c_str(), MODE_NEWFILE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Write(out, "abc", 3), 3);
    EXPECT_EQ(FPuts(out, "def\n"), 0);
    // FPrintf returns the characters written, 7 for "MIRROR=", 15 for the value and 1 for the line
    // end, whereas FPuts above returns 0 for success.
    EXPECT_EQ(FPrintf(out, "MIRROR=%s\n", "Work:ravelport/"), 23);
    EXPECT_TRUE(Close(out));
    EXPECT_EQ(tree.readFile("data.txt"), "abcdef\nMIRROR=Work:ravelport/\n");

    FileHandle* in = Open(tree.path("data.txt").c_str(), MODE_OLDFILE);
    ASSERT_NE(in, nullptr);
    char buffer[64] = {};
    EXPECT_EQ(Read(in, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // The file holds 7 + 23 = 30 bytes and 4 are already read, so 26 remain. The next read answers
    // 0, which means the end and not an error.
    EXPECT_EQ(Read(in, buffer, sizeof buffer), 26);
    EXPECT_EQ(Read(in, buffer, sizeof buffer), 0);
    EXPECT_EQ(Write(in, "x", 1), -1);
    EXPECT_TRUE(Close(in));
}

TEST(DosFiles, OpenRefusesWhatItCannotServe) {
    TempTree tree;
    tree.makeDir("dir");
    EXPECT_EQ(Open(tree.path("missing").c_str(), MODE_OLDFILE), nullptr);
    EXPECT_EQ(Open(tree.path("dir").c_str(), MODE_OLDFILE), nullptr);
    EXPECT_EQ(Open(tree.path("no/such/dir/file").c_str(), MODE_NEWFILE), nullptr);
    EXPECT_EQ(Open(tree.path("dir").c_str(), 1004), nullptr);
    // Closing null counts as success, so callers can close the result of a failed open.
    EXPECT_TRUE(Close(nullptr));

    // A named pipe nobody else holds open neither blocks the task nor takes the data.
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(Open(tree.path("pipe").c_str(), MODE_NEWFILE), nullptr);
    FileHandle* pipe = Open(tree.path("pipe").c_str(), MODE_OLDFILE);
    ASSERT_NE(pipe, nullptr);
    char byte = 0;
    // With no writer on the pipe, a read finds the end at once instead of waiting.
    EXPECT_EQ(Read(pipe, &byte, 1), 0);
    EXPECT_TRUE(Close(pipe));
}

TEST(DosFiles, NewFileNeverFollowsALinkInItsLastComponent) {
    TempTree tree, elsewhere;
    elsewhere.writeFile("precious", "keep");
    tree.makeLink("x.part", elsewhere.path("precious"));
    tree.makeLink("dangling.part", elsewhere.path("created-through-the-link"));
    tree.makeDir("real");
    tree.makeLink("dir-link", tree.path("real"));
    for (const char* name : {"x.part", "dangling.part"}) {
        SetIoErr(0);
        // Open refuses a link at the last name, even a dangling one, where OpenIn with the same
        // mode replaces it.
        EXPECT_EQ(Open(tree.path(name).c_str(), MODE_NEWFILE), nullptr) << name;
        EXPECT_EQ(IoErr(), ERROR_IS_SOFT_LINK) << name;
    }
    EXPECT_EQ(elsewhere.readFile("precious"), "keep");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path("created-through-the-link")));

    // Links before the last component are the path's own business, and reading follows links.
    FileHandle* inLinkedDir = Open(tree.path("dir-link/new").c_str(), MODE_NEWFILE);
    ASSERT_NE(inLinkedDir, nullptr);
    EXPECT_TRUE(Close(inLinkedDir));
    // The file lies in the real directory, so the link in the middle of the path was followed.
    EXPECT_TRUE(std::filesystem::exists(tree.path("real/new")));
    FileHandle* read = Open(tree.path("x.part").c_str(), MODE_OLDFILE);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(Close(read));
}

// A temporary file written whole and renamed over, such as the preferences', is made anew: a
// hard link planted at its name keeps the file it names as it was.
TEST(DosFiles, NewFileIsMadeAnewSoAnotherNameOfTheOldFileKeepsItsBytes) {
    TempTree tree, elsewhere;
    elsewhere.writeFile("precious", "keep");
    std::filesystem::create_hard_link(elsewhere.path("precious"), tree.path("prefs.new"));
    FileHandle* file = Open(tree.path("prefs.new").c_str(), MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FPuts(file, "written"), 0);
    EXPECT_TRUE(Close(file));
    EXPECT_EQ(tree.readFile("prefs.new"), "written");
    EXPECT_EQ(elsewhere.readFile("precious"), "keep");
    // The count was 2 while "prefs.new" named the same file. It is 1 because the new file took
    // over the name and the old one was not rewritten.
    EXPECT_EQ(std::filesystem::hard_link_count(elsewhere.path("precious")), 1u);
}

TEST(DosFiles, FGetsDeliversLongLinesInPieces) {
    TempTree tree;
    // The line is 1501 characters long with its end. A buffer of 600 holds 599 and the closing
    // null, so it arrives as 599, 599 and 303 characters, the last being 302 x's and the line end.
    // A piece without a line end is therefore either an unfinished line or the end of the file.
    const std::string longLine = std::string(1500, 'x') + "\n";
    tree.writeFile("lines.txt", "first\n" + longLine + "last without end");
    FileHandle* in = Open(tree.path("lines.txt").c_str(), MODE_OLDFILE);
    ASSERT_NE(in, nullptr);
    std::vector<std::string> pieces = readAllLines(in, 600);
    Close(in);
    const std::vector<std::string> expected = {
        "first\n", std::string(599, 'x'), std::string(599, 'x'), std::string(302, 'x') + "\n", "last without end"};
    EXPECT_EQ(pieces, expected);
}

TEST(DosFiles, ExamineFHReportsTheSizeIncludingBufferedBytes) {
    TempTree tree;
    FileHandle* out = Open(tree.path("sized").c_str(), MODE_NEWFILE);
    ASSERT_NE(out, nullptr);
    std::string bytes(1234, 'b');
    Write(out, bytes.data(), static_cast<LONG>(bytes.size()));
    FileInfoBlock fib;
    // The file is examined while still open, so bytes not yet handed to the system have to be
    // counted too.
    ASSERT_TRUE(ExamineFH(out, &fib));
    EXPECT_EQ(fib.fib_Size, 1234);
    // A negative entry type marks a file.
    EXPECT_LT(fib.fib_DirEntryType, 0);
    EXPECT_STREQ(fib.fib_FileName, "sized");
    Close(out);
    EXPECT_FALSE(ExamineFH(nullptr, &fib));
}

TEST(DosFiles, ConsoleTextIsCapturedWhileTheCaptureIsOn) {
    dosCaptureConsole(true);
    EXPECT_EQ(PutStr("Free 0\n"), 0);
    FPrintf(Output(), "%s: %d\n", "code", 7);
    EXPECT_TRUE(Flush(Output()));
    EXPECT_EQ(dosTakeConsole(), "Free 0\ncode: 7\n");
    // Taking the text also empties the capture, so a second call finds nothing.
    EXPECT_EQ(dosTakeConsole(), "");
    dosCaptureConsole(false);
    EXPECT_NE(Output(), nullptr);
    // Closing the console handle succeeds but does not take it away: Output() must still give a
    // handle afterwards.
    EXPECT_TRUE(Close(Output()));
    EXPECT_NE(Output(), nullptr);
}

TEST(DosFiles, RenameReplacesAnExistingFileAndDeleteFileRemovesIt) {
    TempTree tree;
    tree.writeFile("new.part", "fresh");
    tree.writeFile("target.lha", "stale");
    EXPECT_TRUE(Rename(tree.path("new.part").c_str(), tree.path("target.lha").c_str()));
    EXPECT_EQ(tree.readFile("target.lha"), "fresh");
    // The first rename moved the source away, so a second one from the same name has nothing to
    // move.
    EXPECT_FALSE(Rename(tree.path("new.part").c_str(), tree.path("other").c_str()));

    EXPECT_TRUE(DeleteFile(tree.path("target.lha").c_str()));
    EXPECT_FALSE(DeleteFile(tree.path("target.lha").c_str()));
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    tree.makeDir("empty");
    // DeleteFile removes an empty directory as well, but refuses one with entries and says so
    // through IoErr.
    EXPECT_TRUE(DeleteFile(tree.path("empty").c_str()));
    tree.writeFile("full/file", "x");
    EXPECT_FALSE(DeleteFile(tree.path("full").c_str()));
    EXPECT_EQ(IoErr(), ERROR_DIRECTORY_NOT_EMPTY);
}

TEST(DosFiles, AFileStartedForTheDiskIsWholeAndStaysWritable) {
    TempTree tree;
    FileHandle* file = Open(tree.path("batch.part").c_str(), MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    const std::string bytes(100 * 1024, 'w');
    ASSERT_EQ(Write(file, bytes.data(), LONG(bytes.size())), LONG(bytes.size()));
    // Starting the sync must not end the use of the handle: the "!" written next goes after the
    // 102,400 bytes already there.
    EXPECT_TRUE(StartSyncFile(file));
    EXPECT_EQ(Write(file, "!", 1), 1);
    EXPECT_TRUE(Close(file));
    // The path only picks the volume to flush; the file has been closed by then.
    EXPECT_TRUE(FlushVolume(tree.path("batch.part").c_str()));
    EXPECT_EQ(tree.readFile("batch.part"), bytes + "!");
}

TEST(DosFiles, AFlushStartedForAVolumeEndsOnItsThreadAndSaysHowOnEveryWait) {
    TempTree tree;
    tree.writeFile("whole", "bytes");
    VolumeFlush* flush = StartFlushVolume(tree.path("whole").c_str());
    ASSERT_NE(flush, nullptr);
    EXPECT_EQ(WaitFlushVolume(flush, 10'000), 1);
    // The result is kept until EndFlushVolume, so a wait of 0 on a finished flush gives the same
    // answer.
    EXPECT_EQ(WaitFlushVolume(flush, 0), 1) << "asked again once it has ended";
    EndFlushVolume(flush);
    EXPECT_EQ(tree.readFile("whole"), "bytes");
    // Released at once, whether or not it was waited for.
    EndFlushVolume(StartFlushVolume(tree.path("").c_str()));
    // Null is accepted, so the result of a failed start can be passed on without a check.
    EndFlushVolume(nullptr);

    // A start that fails gives null and sets IoErr, with different codes for an unknown volume and
    // for a missing file.
    EXPECT_EQ(StartFlushVolume("NoSuchVolume:file"), nullptr);
    EXPECT_EQ(IoErr(), ERROR_DIR_NOT_FOUND);
    EXPECT_EQ(StartFlushVolume(tree.path("missing").c_str()), nullptr);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    // A wait on null answers 0 and sets IoErr, so it cannot be taken for a finished flush.
    EXPECT_EQ(WaitFlushVolume(nullptr, 0), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);
}

}  // namespace
