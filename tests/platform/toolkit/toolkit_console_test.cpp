// The console window: opened by the first console text when stdout is no terminal, closable,
// reopened by the next text; from a terminal, no window at all.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/dos/dos_testing.h"
#include "platform/toolkit/toolkit_console.h"
#include "toolkit_test_support.h"

namespace {

struct ConsoleNotOnTerminal {
    explicit ConsoleNotOnTerminal(bool terminal) {
        dosCaptureConsole(true);
        dosTreatStdoutAsTerminal(terminal);
        tkCloseConsoleWindow();
    }
    ~ConsoleNotOnTerminal() {
        tkCloseConsoleWindow();
        dosTreatStdoutAsTerminal(std::nullopt);
        dosTakeConsole();
        dosCaptureConsole(false);
    }
};

TEST(ToolkitConsole, TheFirstTextOpensTheWindowAndTheNextReopensItAfterClosing) {
    ConsoleNotOnTerminal console(false);
    const std::string before = tkConsoleWindowText();
    PutStr("Could not connect\n");
    EXPECT_TRUE(tkConsoleWindowOpen());
    EXPECT_EQ(tkConsoleWindowText(), before + "Could not connect\n");
    EXPECT_TRUE(tkGrabConsoleWindow(grabPath("console_window.png")));

    EXPECT_TRUE(tkCloseConsoleWindow());
    EXPECT_FALSE(tkConsoleWindowOpen());
    PutStr("Syntax error in prefs file");
    PutStr("\n");
    EXPECT_TRUE(tkConsoleWindowOpen());
    EXPECT_EQ(tkConsoleWindowText(), before + "Could not connect\nSyntax error in prefs file\n");
    // The lines go to stdout (here: the capture) as well.
    EXPECT_EQ(dosTakeConsole(), "Could not connect\nSyntax error in prefs file\n");
    // The console window is not one of the program's window objects.
    EXPECT_TRUE(tkOpenWindows().empty());
}

// The window shows text: a control character or a byte that is no UTF-8 neither breaks a line nor
// vanishes, and a name escaped before it came stays as it was written.
TEST(ToolkitConsole, ControlCharactersAreShownEscaped) {
    ConsoleNotOnTerminal console(false);
    const std::string before = tkConsoleWindowText();
    const std::string written = "a\rb\x1b[31m\tc\xc2\x85\xe2\x80\xa9\xff Bl\xc3\xb6" "cke x\\ny\n";
    PutStr(written.c_str());
    EXPECT_EQ(tkConsoleWindowText(), before + "a\\rb\\x1b[31m\\tc\\u0085\\u2029\\xff Blöcke x\\ny\n");
    EXPECT_EQ(dosTakeConsole(), written);
}

// A title of its own, and a place and size on the screen, however long its lines are.
TEST(ToolkitConsole, TheWindowHasItsOwnTitleAndOpensWhollyOnTheScreen) {
    ConsoleNotOnTerminal console(false);
    PutStr((std::string(400, 'x') + "\n").c_str());
    ASSERT_TRUE(tkConsoleWindowOpen());
    QWidget* window = consoleWindowWidget();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "RavelportGUI console");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->frameGeometry()));
}

TEST(ToolkitConsole, FromATerminalNoWindowOpens) {
    ConsoleNotOnTerminal console(true);
    const std::string before = tkConsoleWindowText();
    PutStr("Could not connect\n");
    EXPECT_FALSE(tkConsoleWindowOpen());
    EXPECT_EQ(tkConsoleWindowText(), before);
    EXPECT_EQ(dosTakeConsole(), "Could not connect\n");
}

}  // namespace
