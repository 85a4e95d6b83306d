// Start-up: the preferences read, the first-run path request and its loop, the first refresh,
// the idle controls, and the application context's current directory.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/run_application.h"
#include "platform/dos/dos_testing.h"
#include "recorded_commands.h"
#include "scripted_person.h"

namespace {

// Title, text and gadgets joined by '|'. The tests compare it whole, so a changed word, line break
// or gadget order fails them.
const char* const firstRunQuestion =
    "RavelportGUI|Please select a path where the local Ravelport files will be stored\n"
    "For Example: '~/ravelport'|OK|Abort";

std::string currentDirectory() { return std::filesystem::current_path().string(); }

// Takes the first open window with exactly this title and gives null when there is none, which
// most callers assert against before they use the window.
Object* windowTitled(const std::string& title) {
    for (Object* window : tkOpenWindows())
        if (tkWindowTitle(window) == title) return window;
    return nullptr;
}

// Gives each test its own program directory and mirror. A test queues a person's answers and
// actions, calls runApplication(), which returns only when the program has ended, and then checks
// the recorded commands, the requester texts and the preferences file.
class RunApplicationTest : public testing::Test {
protected:
    TempDir progDir;
    TempDir mirror;
    std::string startDirectory;

    void SetUp() override {
        dosSetAssign("PROGDIR", progDir.path);
        // The record is shared by all tests of the process, so entries of an earlier test must go
        // first.
        recordedCommands().clear();
        startDirectory = currentDirectory();
    }
    // Holds for every test here: however the program ended, the current directory must be the one
    // it started in.
    void TearDown() override { EXPECT_EQ(currentDirectory(), startDirectory); }
    std::string prefsFile() { return progDir.path + "/ravelportgui.prefs"; }
    // A failed ASSERT leaves only this helper, not the action that called it, so the action's
    // later lines still run.
    void pressInPrefs(const char* label) {
        Object* prefs = windowTitled("Prefs");
        ASSERT_NE(prefs, nullptr);
        ASSERT_TRUE(tkPress(tkFindGadget(prefs, label)));
    }
};

TEST_F(RunApplicationTest, AbortOnTheFirstRunEndsWithoutRefresh) {
    ScriptedPerson person;
    // 0 is the result of the last gadget, Abort; 1 is the first, OK.
    person.requesterAnswers = {0};
    // Runs while the requester is up, the one moment at which the main window can be seen open but
    // still busy and disabled.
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
    // An aborted first run must leave no preferences file, or the next start would not be a first
    // run in the same state.
    EXPECT_FALSE(std::filesystem::exists(prefsFile()));
}

TEST_F(RunApplicationTest, CancelOrCloseBringsTheRequesterBack) {
    ScriptedPerson person;
    // Each OK opens the Prefs window for one action below: the first cancels it, the second closes
    // it. Both lead back to the requester, and the third answer, Abort, ends the loop.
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
    // OK, then Save with the path still empty, must ask again; the second answer ends the program.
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
    // Handed out when the path gadget in the first action opens the directory requester.
    person.directories = {mirror.path};
    person.actions.push_back([&] {
        Object* prefs = windowTitled("Prefs");
        ASSERT_NE(prefs, nullptr);
        ASSERT_TRUE(tkPress(tkFindGadget(prefs, "Ravelport Path:")));
    });
    person.actions.push_back([&] { pressInPrefs("Save"); });
    // Runs once the program waits for input again after the refresh, so the main window must be
    // idle: normal pointer, downloads enabled, Stop disabled.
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
    // The directory was chosen without a trailing slash; the saved path must have gained one.
    EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTPATH=" + mirror.path + "/\n"), std::string::npos);
    EXPECT_TRUE(tkOpenWindows().empty());
}

TEST_F(RunApplicationTest, PrefsWithAPathRefreshRightAfterLoading) {
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before runApplication() reads it.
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
    // Called while the program polls during its work. An enabled Stop gadget shows that the
    // refresh is under way; closed makes sure that the window is closed just once.
    person.onPolling = [&](Object* window) {
        Object* main = windowTitled("RavelportGUI");
        if (closed || window != main || tkIsDisabled(tkFindGadget(main, "Stop"))) return;
        closed = tkCloseWindow(main);
    };
    EXPECT_EQ(runApplication(), 0);
    EXPECT_TRUE(closed);
    // No actions are queued in this test, so any wait for input would have set ranOut.
    EXPECT_FALSE(person.ranOut) << "the program ended without waiting for more input";
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"refreshMirror busy"});
}

TEST_F(RunApplicationTest, TheMainWindowOpensWhereItWasLeftAndIsRememberedAtTheEnd) {
    // The box is written as left, top, width, height.
    std::ofstream(prefsFile()) << "RAVELPORTPATH=" << mirror.path << "/\nRAVELPORTWINDOW=40,30,600,450\n";
    ScriptedPerson person;
    // Filled by the action and checked after the run, when the window itself no longer exists.
    WindowBox opened;
    person.actions.push_back([&] {
        Object* main = windowTitled("RavelportGUI");
        ASSERT_NE(main, nullptr);
        uintptr_t left = 0, top = 0, width = 0, height = 0;
        GetAttr(WA_Left, main, &left);
        GetAttr(WA_Top, main, &top);
        GetAttr(WA_Width, main, &width);
        GetAttr(WA_Height, main, &height);
        opened = WindowBox{LONG(left), LONG(top), LONG(width), LONG(height)};
        ASSERT_TRUE(tkCloseWindow(main));
    });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_EQ(opened, (WindowBox{40, 30, 600, 450}));
    EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTWINDOW=40,30,600,450\n"), std::string::npos);
    EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTPATH=" + mirror.path + "/\n"), std::string::npos);
}

TEST_F(RunApplicationTest, AFileWithoutAWindowBoxOpensCentredAndGainsOne) {
    std::ofstream(prefsFile()) << "RAVELPORTPATH=" << mirror.path << "/\n";
    ScriptedPerson person;
    person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windowTitled("RavelportGUI"))); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_NE(readTextFile(prefsFile()).find("RAVELPORTWINDOW="), std::string::npos);
}

TEST_F(RunApplicationTest, ContextMakesSysCurrentAndRestoresTheDirectory) {
    // Checks both halves of the context: createAppContext() makes SYS: current, here "/", and
    // destroyAppContext() brings the old directory back.
    AppContext app;
    createAppContext(app);
    ASSERT_TRUE(app.ok);
    EXPECT_EQ(currentDirectory(), "/");
    EXPECT_NE(app.gui, nullptr);
    EXPECT_EQ(app.gui->owner, &app);
    EXPECT_NE(app.prefs, nullptr);
    EXPECT_NE(app.tree, nullptr);
    EXPECT_EQ(app.sizeHint, 0);
    EXPECT_TRUE(tkIsOpen(app.gui->mainWindowObject));
    destroyAppContext(app);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_EQ(app.gui, nullptr);
    EXPECT_TRUE(tkOpenWindows().empty());
    // A second call on an already destroyed context must do no harm.
    destroyAppContext(app);
}

TEST_F(RunApplicationTest, ContextWithoutASystemVolumeStopsBeforeTheWindowsAndKeepsTheDirectory) {
    dosSetAssign("SYS", "");
    AppContext app;
    createAppContext(app);
    // Set back before the first check, so that later tests find SYS: whatever happens below.
    dosSetAssign("SYS", "/");
    EXPECT_FALSE(app.ok);
    // Shows the order of creation: the tree exists before the directory is changed, the
    // preferences and windows only after it. destroyAppContext() must therefore cope with a
    // half-built context.
    EXPECT_NE(app.tree, nullptr);
    EXPECT_EQ(app.gui, nullptr);
    EXPECT_EQ(app.prefs, nullptr);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_TRUE(tkOpenWindows().empty());
    destroyAppContext(app);
    EXPECT_EQ(currentDirectory(), startDirectory);
    EXPECT_EQ(app.tree, nullptr);
}

}  // namespace
