// Start-up: the preferences read, the first-run path request and its loop, the first refresh,
// the idle controls, and the application context's current directory.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_testing.h"
#include "recorded_commands.h"
#include "scripted_person.h"
#include "ui/run_application.h"
#include "ui/window_session.h"

namespace {

// Runs the whole program from start-up to exit under a scripted person, then checks which
// requesters appeared, which commands were recorded and what the preferences and state files hold.
// A test fills in the person's answers and actions before it calls runApplication(), because that
// call returns only once the program has ended. The closures therefore run inside it and look the
// windows up by title at that moment. The fixture gives each test its own program directory and
// checks afterwards that the current directory is back. The last two tests build and destroy a
// window session directly instead.
const char* const firstRunQuestion =
    "RavelportGUI|Please select a path where the local Ravelport files will be stored\n"
    "For Example: '~/ravelport'|OK|Abort";

std::string currentDirectory() { return std::filesystem::current_path().string(); }

// Gives the first open window with exactly this title, or null when there is none. Callers look it
// up again in each action instead of keeping a pointer, as windows come and go during a run.
Object* windowTitled(const std::string& title) {
    for (Object* window : tkOpenWindows())
        if (tkWindowTitle(window) == title) return window;
    return nullptr;
}

class RunApplicationTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so preferences saved by one test can't
    // turn another test's first run into a later one.
    TempDir progDir;
    TempDir mirror;
    std::string startDirectory;

    // PROGDIR must point to the temporary directory before the program starts, since the
    // preferences and state files are looked for there. The recorded commands are emptied because
    // the tests compare the complete list.
    void SetUp() override {
        dosSetAssign("PROGDIR", progDir.path);
        recordedCommands().clear();
        startDirectory = currentDirectory();
    }
    // Holds after every test of the fixture, including those that never mention directories:
    // however a run ends, it must leave the process in the directory where it began.
    void TearDown() override { EXPECT_EQ(currentDirectory(), startDirectory); }
    std::string prefsFile() { return progDir.path + "/ravelportgui.prefs"; }
    std::string stateFile() { return progDir.path + "/ravelportgui.state"; }
    // A failed ASSERT returns from this helper only, so the calling action carries on after it.
    void pressInPrefs(const char* label) {
        Object* prefs = windowTitled("Prefs");
        ASSERT_NE(prefs, nullptr);
        ASSERT_TRUE(tkPress(tkFindGadget(prefs, label)));
    }
};

TEST_F(RunApplicationTest, AbortOnTheFirstRunEndsWithoutRefresh) {
    ScriptedPerson person;
    // Answers follow the requester's gadgets in "OK|Abort": 1 is OK and leads to the Prefs window,
    // 0 is Abort and ends the program.
    person.requesterAnswers = {0};
    // Runs while the requester is up, the one moment when the state before any path is known can
    // be seen: the main window is already open, but busy and with its controls disabled.
    person.onRequester = [] {
        Object* main = windowTitled("RavelportGUI");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(tkGadgetText(tkFindGadgetById(main, CMD_STATUS)), "Loading prefs...");
        EXPECT_TRUE(tkBusyPointer(main));
        EXPECT_TRUE(tkIsDisabled(tkFindGadgetById(main, CMD_OPEN)));
    };
    EXPECT_EQ(runApplication(), 0);
    EXPECT_EQ(person.requesterTexts, std::vector<std::string>{firstRunQuestion});
    EXPECT_TRUE(recordedCommands().empty());
    EXPECT_TRUE(tkOpenWindows().empty());
    EXPECT_FALSE(std::filesystem::exists(prefsFile()));
}

TEST_F(RunApplicationTest, CancelOrCloseBringsTheRequesterBack) {
    ScriptedPerson person;
    // Two OKs and an Abort. Each OK opens Prefs, one action leaves it without a path, and the
    // question returns, so two actions make three requesters.
    person.requesterAnswers = {1, 1, 0};
    person.actions.push_back([&] {
        Object* main = windowTitled("RavelportGUI");
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(tkBusyPointer(main));
        pressInPrefs("Cancel");
    });
    person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windowTitled("Prefs"))); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(person.requesterTexts.size(), 3u);
    EXPECT_TRUE(recordedCommands().empty());
}

TEST_F(RunApplicationTest, SaveWithoutAPathBringsTheRequesterBack) {
    ScriptedPerson person;
    person.requesterAnswers = {1, 0};
    person.actions.push_back([&] { pressInPrefs("Save"); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(person.requesterTexts.size(), 2u);
    EXPECT_TRUE(recordedCommands().empty());
}

TEST_F(RunApplicationTest, SavedDirectoryIsWrittenRefreshedAndTheControlsBecomeUsable) {
    ScriptedPerson person;
    person.requesterAnswers = {1};
    // The path comes from this list when the "Ravelport Path:" gadget is pressed. Save is a
    // separate, later action so that the choice is already in the field.
    person.directories = {mirror.path};
    person.actions.push_back([&] {
        Object* prefs = windowTitled("Prefs");
        ASSERT_NE(prefs, nullptr);
        ASSERT_TRUE(tkPress(tkFindGadget(prefs, "Ravelport Path:")));
    });
    person.actions.push_back([&] { pressInPrefs("Save"); });
    person.actions.push_back([&] {
        Object* main = windowTitled("RavelportGUI");
        ASSERT_NE(main, nullptr);
        EXPECT_FALSE(tkBusyPointer(main));
        EXPECT_FALSE(tkIsDisabled(tkFindGadget(main, "Download Changed")));
        EXPECT_TRUE(tkIsDisabled(tkFindGadget(main, "Stop")));
        ASSERT_TRUE(tkCloseWindow(main));
    });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(person.requesterTexts, std::vector<std::string>{firstRunQuestion});
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"refreshMirror busy"});
    // The directory was chosen without a final slash; saving adds it.
    EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTPATH=" + mirror.path + "/\n"), std::string::npos);
    EXPECT_TRUE(tkOpenWindows().empty());
}

TEST_F(RunApplicationTest, PrefsWithAPathRefreshRightAfterLoading) {
    std::ofstream(prefsFile()) << "RAVELPORTPATH=" << mirror.path << "/\n";
    ScriptedPerson person;
    person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI"))); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(person.ranOut);
    EXPECT_TRUE(person.requesterTexts.empty());
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"refreshMirror busy"});
}

TEST_F(RunApplicationTest, ClosingTheWindowDuringTheFirstRefreshEndsTheProgramAfterIt) {
    std::ofstream(prefsFile()) << "RAVELPORTPATH=" << mirror.path << "/\n";
    ScriptedPerson person;
    bool closed = false;
    // Stop is enabled only while a command runs, so waiting for it places the close inside the
    // refresh and not in the idle window. The window comparison comes first, so the gadget is
    // looked up only when the main window itself is polled, and closed keeps the press from being
    // repeated.
    person.onPolling = [&](Object* window) {
        Object* main = windowTitled("RavelportGUI");
        if (closed || window != main || tkIsDisabled(tkFindGadget(main, "Stop"))) return;
        closed = tkCloseWindow(main);
    };
    EXPECT_EQ(runApplication(), 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(person.ranOut) << "the program ended without waiting for more input";
    // Still exactly one entry: the close neither cancels the record of the refresh nor starts
    // another.
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"refreshMirror busy"});
}

// Reads the place from the live window, so it has to be called from an action; after
// runApplication() returns the window is gone. GetAttr stores a pointer-sized value, hence the
// wide locals that are narrowed to LONG afterwards.
WindowBox mainWindowPlace() {
    Object* main = windowTitled("RavelportGUI");
    uintptr_t left = 0, top = 0, width = 0, height = 0;
    GetAttr(WA_Left, main, &left);
    GetAttr(WA_Top, main, &top);
    GetAttr(WA_Width, main, &width);
    GetAttr(WA_Height, main, &height);
    return WindowBox{LONG(left), LONG(top), LONG(width), LONG(height)};
}

// The place an older version kept in the preferences file is taken once; from then on it is in
// the state file, which is rewritten only when the place changed, and the preferences file never.
TEST_F(RunApplicationTest, TheMainWindowOpensWhereItWasLeftAndIsRememberedInTheStateFile) {
    const std::string prefsText = "RAVELPORTPATH=" + mirror.path + "/\nRAVELPORTWINDOW=40,30,600,450\n";
    std::ofstream(prefsFile()) << prefsText;
    // One complete run of the program with a person of its own: note where the window opened,
    // close it, and check that the preferences file has not changed by a byte.
    const auto session = [&] {
        ScriptedPerson person;
        WindowBox opened;
        person.actions.push_back([&] {
            opened = mainWindowPlace();
            ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI")));
        });
        EXPECT_EQ(runApplication(), 0);
        EXPECT_EQ(readTextFile(prefsFile()), prefsText);
        return opened;
    };
    EXPECT_EQ(session(), (WindowBox{40, 30, 600, 450}));
    EXPECT_EQ(readTextFile(stateFile()), "; RavelportGUI: where the main window was left\nMAINWINDOW=40,30,600,450\n");
    // This place differs from the one still in the preferences file, so the second run shows that
    // the state file wins. It also lacks the heading line that the program writes, so any rewrite
    // would show in the text.
    std::ofstream(stateFile()) << "MAINWINDOW=50,60,500,400\n";
    EXPECT_EQ(session(), (WindowBox{50, 60, 500, 400}));
    EXPECT_EQ(readTextFile(stateFile()), "MAINWINDOW=50,60,500,400\n") << "the same place is not written again";
}

TEST_F(RunApplicationTest, WithoutAPlaceTheWindowOpensCentredAndTheStateFileGainsOne) {
    std::ofstream(prefsFile()) << "RAVELPORTPATH=" << mirror.path << "/\n";
    ScriptedPerson person;
    WindowBox opened;
    person.actions.push_back([&] {
        opened = mainWindowPlace();
        ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI")));
    });
    EXPECT_EQ(runApplication(), 0);
    // The expected number is read from the open window, so the check doesn't depend on the
    // screen's size.
    EXPECT_NE(readTextFile(stateFile()).find("MAINWINDOW=" + std::to_string(opened.left) + ","), std::string::npos);
    EXPECT_EQ(readTextFile(prefsFile()), "RAVELPORTPATH=" + mirror.path + "/\n");
}

// The person's own lines: comments, a key this version does not know, blank lines, a CR LF.
std::string personsPrefs(const std::string& mirrorLine, const std::string& serverLine) {
    // The path line also has a key in mixed case, spaces around the equals sign and two trailing
    // spaces. Saving must replace the value alone and leave all of that as typed.
    return "; written by hand\n\n  # notes\nRavelportPath = " + mirrorLine + "  \r\n\nFUTUREKEY=on\n\t;indented\n" + serverLine +
           "\ncomment = kept\n";
}

TEST_F(RunApplicationTest, APrefsFileIsWrittenOnlyOnSaveAndKeepsTheLinesItDoesNotOwn) {
    const std::string before = personsPrefs(mirror.path + "/", "ravelportserver=127.0.0.1:8408");
    std::ofstream(prefsFile()) << before;
    {
        // The block ends this person before the second one is made, so each run follows its own
        // script.
        ScriptedPerson person;
        person.actions.push_back([&] { ASSERT_TRUE(tkPress(tkFindGadget(windowTitled("RavelportGUI"), "Prefs"))); });
        person.actions.push_back([&] { pressInPrefs("Cancel"); });
        person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI"))); });
        EXPECT_EQ(runApplication(), 0);
        EXPECT_FALSE(person.ranOut);
        EXPECT_EQ(readTextFile(prefsFile()), before) << "a session without Save leaves the file byte for byte";
    }
    TempDir other;
    ScriptedPerson person;
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(tkFindGadget(windowTitled("RavelportGUI"), "Prefs"))); });
    person.actions.push_back([&] {
        Object* prefs = windowTitled("Prefs");
        ASSERT_TRUE(tkTypeText(tkFindGadget(prefs, "Ravelport Path:"), other.path));
        ASSERT_TRUE(tkTypeText(tkFindGadget(prefs, "Server:"), "127.0.0.1:8409"));
        pressInPrefs("Save");
    });
    person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI"))); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(person.ranOut);
    // Built by the same function with the two new values, so any other difference, even in spacing
    // or the case of a key, fails the comparison.
    EXPECT_EQ(readTextFile(prefsFile()), personsPrefs(other.path + "/", "ravelportserver=127.0.0.1:8409"));
}

TEST_F(RunApplicationTest, ContextMakesSysCurrentAndRestoresTheDirectory) {
    WindowSession session;
    AppContext& app = session.app;
    createWindowSession(session);
    ASSERT_TRUE(session.ok);
    EXPECT_EQ(currentDirectory(), "/");
    EXPECT_TRUE(session.gui.ok);
    EXPECT_EQ(session.gui.owner, &app);
    EXPECT_EQ(app.reporter, session.gui.reporter.get());
    EXPECT_NE(app.prefs, nullptr);
    EXPECT_NE(app.tree, nullptr);
    EXPECT_EQ(app.sizeHint, 0);
    EXPECT_TRUE(tkIsOpen(session.gui.mainWindowObject));
    destroyWindowSession(session);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_EQ(session.gui.mainWindowObject, nullptr);
    EXPECT_TRUE(tkOpenWindows().empty());
    // Destroying a session twice must do no harm, and the directory check in TearDown runs after
    // this second call.
    destroyWindowSession(session);
}

TEST_F(RunApplicationTest, ContextWithoutASystemVolumeStopsBeforeTheWindowsAndKeepsTheDirectory) {
    dosSetAssign("SYS", "");
    WindowSession session;
    AppContext& app = session.app;
    createWindowSession(session);
    // Put back before the first check, so that a failing one can't leave later tests without the
    // volume.
    dosSetAssign("SYS", "/");
    EXPECT_FALSE(session.ok);
    EXPECT_FALSE(app.ok);
    // The tree is made before the step that fails, the preferences and windows after it.
    // Destroying the session must therefore cope with one that is half built, and still release
    // the tree.
    EXPECT_NE(app.tree, nullptr);
    EXPECT_EQ(session.gui.mainWindowObject, nullptr);
    EXPECT_EQ(app.prefs, nullptr);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_TRUE(tkOpenWindows().empty());
    destroyWindowSession(session);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_EQ(app.tree, nullptr);
}

}  // namespace
