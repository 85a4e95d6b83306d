// The error output, SelectOutput and IsInteractive: a terminal is told from a file, and error text bypasses the console.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Puts fd in place of one of the process's standard descriptors until destroyed.
class DescriptorSwap {
public:
    // The original descriptor is duplicated before dup2 replaces it. The replacement still belongs
    // to the caller, who can close it once the swap is over.
    DescriptorSwap(int standard, int replacement) : standard_(standard), saved_(dup(standard)) {
        dup2(replacement, standard_);
    }
    ~DescriptorSwap() {
        // The original goes back first; closing the duplicate afterwards keeps repeated swaps from
        // using up descriptors.
        dup2(saved_, standard_);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    DescriptorSwap(const DescriptorSwap&) = delete;
    DescriptorSwap& operator=(const DescriptorSwap&) = delete;

private:
    int standard_;
    int saved_;
};

TEST(DosTerminal, AFileIsNoTerminalAndATerminalIs) {
    TempTree tree;
    FileHandle* file = Open(tree.path("plain.txt").c_str(), MODE_NEWFILE);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsInteractive(file));
    Close(file);
    EXPECT_FALSE(IsInteractive(nullptr));

    int master = -1;
    int slave = -1;
    // A pseudo-terminal gives the test a real terminal even when it runs without one, as under a
    // build server.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        DescriptorSwap errorToTerminal(STDERR_FILENO, slave);
        EXPECT_TRUE(IsInteractive(ErrorOutput()));
    }
    // A pipe is neither a file nor a terminal and must count as not interactive.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        DescriptorSwap errorToPipe(STDERR_FILENO, pipeEnds[1]);
        EXPECT_FALSE(IsInteractive(ErrorOutput()));
    }
    for (int fd : {master, slave, pipeEnds[0], pipeEnds[1]}) close(fd);
}

TEST(DosTerminal, ErrorTextGoesToStderrAndNotToTheConsole) {
    TempTree tree;
    const std::string errorFile = tree.path("stderr.txt");
    const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The console is captured although nothing should reach it: error text sent there by mistake
    // would show up in dosTakeConsole.
    dosCaptureConsole(true);
    {
        DescriptorSwap errorToFile(STDERR_FILENO, fd);
        EXPECT_EQ(FPuts(ErrorOutput(), "first\n"), 0);
        // Closing the process's own stream only flushes it: later text still arrives.
        EXPECT_TRUE(Close(ErrorOutput()));
        // The result is the number of characters written: six for the word and one for the line
        // end.
        EXPECT_EQ(FPrintf(ErrorOutput(), "%s\n", "second"), 7);
        // Flushed while the swap still holds; text left in the buffer would go to the real error
        // output afterwards.
        EXPECT_TRUE(Flush(ErrorOutput()));
    }
    close(fd);
    EXPECT_EQ(dosTakeConsole(), "");
    dosCaptureConsole(false);
    EXPECT_EQ(tree.readFile("stderr.txt"), "first\nsecond\n");
}

TEST(DosTerminal, SelectOutputSendsPutStrElsewhereUntilTheConsoleIsSelectedAgain) {
    TempTree tree;
    const int fd = open(tree.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dosCaptureConsole(true);
    {
        DescriptorSwap errorToFile(STDERR_FILENO, fd);
        FileHandle* console = SelectOutput(ErrorOutput());
        EXPECT_EQ(Output(), ErrorOutput());
        PutStr("Not found\n");
        // The handle returned by SelectOutput still writes to the console while PutStr goes
        // elsewhere.
        EXPECT_EQ(FPuts(console, "downloaded game/x.lha 12\n"), 0);
        // Selecting the console again returns the handle it replaces, so each switch can be undone
        // with the result of the one before.
        EXPECT_EQ(SelectOutput(console), ErrorOutput());
        PutStr("back\n");
        Flush(ErrorOutput());
    }
    close(fd);
    EXPECT_EQ(dosTakeConsole(), "downloaded game/x.lha 12\nback\n");
    dosCaptureConsole(false);
    EXPECT_EQ(tree.readFile("stderr.txt"), "Not found\n");
    // Passing null hands back the current output, so it can be asked for without selecting
    // another.
    EXPECT_EQ(SelectOutput(nullptr), Output());
}

}  // namespace
