// The console: each text reaches stdout as it is written, a closed stdout costs only the output,
// and the window sink gets the text only when stdout is no terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dos/console_sink.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

// Points fd 1 at the write end of a pipe for the length of a test, and reads what arrived.
class StdoutPipe {
public:
    StdoutPipe() {
        EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDOUT_FILENO);
        dup2(ends_[1], STDOUT_FILENO);
    }
    ~StdoutPipe() {
        restore();
        close(ends_[0]);
        close(ends_[1]);
    }
    void restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    void closeReader() {
        close(ends_[0]);
        ends_[0] = open("/dev/null", O_RDONLY);
    }
    // What has arrived so far, without waiting for more.
    std::string arrived() {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

std::string sunk;
void recordSink(const char* bytes, std::size_t count) { sunk.append(bytes, count); }

TEST(DosConsole, EachTextIsOnStdoutAsSoonAsItIsWritten) {
    dosTreatStdoutAsTerminal(false);
    StdoutPipe out;
    EXPECT_EQ(PutStr("Could not connect\n"), 0);
    EXPECT_EQ(out.arrived(), "Could not connect\n");
    EXPECT_EQ(FPrintf(Output(), "%s", "Syntax error in prefs file"), 26);
    EXPECT_EQ(out.arrived(), "Syntax error in prefs file");
    out.restore();
    dosTreatStdoutAsTerminal(std::nullopt);
}

TEST(DosConsoleDeathTest, AClosedStdoutDropsTheTextAndNeverEndsTheProgram) {
    EXPECT_EXIT(
        {
            dosTreatStdoutAsTerminal(false);
            StdoutPipe out;
            out.closeReader();
            PutStr("Could not connect\n");
            PutStr("Not found\n");
            Flush(Output());
            std::_Exit(PutStr("dropped\n") == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(DosConsole, TheSinkGetsTheTextOnlyWhenStdoutIsNoTerminal) {
    sunk.clear();
    setConsoleSink(recordSink);
    dosCaptureConsole(true);
    dosTreatStdoutAsTerminal(true);
    PutStr("to the terminal\n");
    EXPECT_EQ(sunk, "");
    dosTreatStdoutAsTerminal(false);
    PutStr("to the window ");
    PutStr("and on\n");
    EXPECT_EQ(sunk, "to the window and on\n");
    EXPECT_EQ(dosTakeConsole(), "to the terminal\nto the window and on\n");
    setConsoleSink(nullptr);
    dosCaptureConsole(false);
    dosTreatStdoutAsTerminal(std::nullopt);
}

}  // namespace
