// The main loop: dispatch by CommandId, the busy and idle brackets, the confirmation, the
// preferences sequence, the search window and input queued before a close.
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "example_tree.h"
#include "platform/dos/dos_testing.h"
#include "recorded_commands.h"
#include "scripted_person.h"
#include "ui/entry_list.h"
#include "ui/run_application.h"
#include "ui/window_events.h"
#include "ui/window_session.h"

namespace {

// Runs the real main loop against a window session whose user is a script, then compares what the
// loop did with what was expected. A test queues steps on a ScriptedPerson, one for each time the
// loop waits for input, and calls runMainLoop, which returns once a step has closed the main
// window, picked Quit or raised the break signal. Commands leave a line with their name and "busy"
// or "idle" in recordedCommands, a list shared by the tests and cleared in SetUp. Input during a
// transfer comes through onPolling instead, because the loop isn't waiting then.
const char* const exampleCounts = "Equal: 1, Obsolete: 1, New: 1, Changed: 1";

// Finds the preferences window by its title, since the tests hold no pointer to it. Gives null
// while it isn't open, so a caller has to check before using the result.
Object* prefsWindowObject() {
    for (Object* window : tkOpenWindows())
        if (tkWindowTitle(window) == "Prefs") return window;
    return nullptr;
}

// One row of the dispatch table. The expected lists are compared whole, in order, so an empty list
// means that nothing of the kind may happen.
struct DispatchCase {
    const char* name;
    std::function<void(GuiContext&)> act;                   // the person's input, all at once
    // Each entry uses up one wait, and run() adds its closing step after the last. A command that
    // opens a window of its own needs an entry here to leave it, or the closing step would meet
    // that window still open.
    std::vector<std::function<void(GuiContext&)>> then;    // the person's input at the next waits
    // 1 picks the first button and 0 the last, so for "OK|*Abort" 1 confirms and 0 aborts.
    std::deque<LONG> requesterAnswers;
    std::vector<std::string> calls;
    std::vector<std::string> requesters;  // "DELETE" stands for the question before Delete Obsolete
};

// Owns the directories and the session for one test. The directories stand before the session, so
// they are destroyed after it. Tests that loop over cases call TearDown and SetUp themselves for a
// fresh session, while the directories and their paths stay the same.
class MainLoopTest : public testing::Test {
protected:
    TempDir progDir;
    TempDir mirror;
    TempDir dataHome;  // the desktop's trash below it
    WindowSession session;
    // These references are bound to parts of the session, which must therefore stay declared above
    // them. They remain good when a loop destroys and creates the session again, because the
    // session object itself is not replaced.
    AppContext& app = session.app;
    GuiContext& windows = session.gui;

    // Builds the expected text as title, body and buttons parted by "|", with "*" before the
    // button that Return presses. The slash after the path matches the one SetUp puts into the
    // preferences.
    std::string deleteQuestion() {
        return "RavelportGUI|Are you sure? This will delete all obsolete files from your hard disk\n\n1 file, 33 % of "
               "the mirror, 300 bytes, in " + mirror.path + "/\nThey go to the trash.|OK|*Abort";
    }

    void SetUp() override {
        // Sends the lookup of the desktop's trash into the test's own directory, so that the
        // user's trash plays no part in the result.
        setenv("XDG_DATA_HOME", dataHome.path.c_str(), 1);
        dosSetAssign("PROGDIR", progDir.path);
        // The list outlives a test and also a case within a loop. Without this, the second case
        // would find the calls of the first.
        recordedCommands().clear();
        createWindowSession(session);
        ASSERT_TRUE(session.ok);
        app.prefs->mirrorPath = mirror.path + "/";
        buildExampleTree(*app.tree);
        // From here the session is brought by hand into the state that follows a finished refresh:
        // tree compared, list filled, controls idle. Without these steps the commands stay
        // disabled, as BeforeTheFirstRefreshOnlyTheHelpAndQuitCanBePicked shows.
        app.treeCompared = true;
        rebuildEntryList(windows, *app.tree);
        setControlsIdle(windows);
        // An archive is selected, so that the commands on it can be used.
        for (const TkRow& row : tkListRows(windows.listGadget))
            if (row.text.rfind("Foo.lha", 0) == 0) {
                ASSERT_TRUE(tkSelectRow(windows.listGadget, row.node));
            }
        // A marker that is set last, after the steps that may write a status of their own. A test
        // that still finds it afterwards knows that the loop wrote nothing there.
        setStatusText(windows, "unchanged");
    }
    // Must run before SetUp when a loop renews the session, so that no session is created over a
    // living one. GoogleTest's own SetUp before the body and TearDown after it keep the pairs
    // balanced.
    void TearDown() override {
        destroyWindowSession(session);
        unsetenv("XDG_DATA_HOME");
    }

    // Plays one case: the first wait runs act, the following ones run the steps of then, and the
    // last checks the idle state and closes the window. "prefs saved" takes three waits: press
    // Prefs, press Save, check and close.
    void run(const DispatchCase& c, ScriptedPerson& person) {
        GuiContext& gui = windows;
        person.requesterAnswers = c.requesterAnswers;
        person.onRequester = [&] {
            // A requester's text starts with its title, which tells the About box from the delete
            // question. Only the question belongs to a command that has switched the controls to
            // busy.
            if (person.requesterTexts.back().rfind("About", 0) == 0) return;
            EXPECT_TRUE(tkIsDisabled(gui.openButton)) << "busy while the confirmation is up";
            EXPECT_FALSE(tkIsDisabled(gui.stopButton)) << "busy while the confirmation is up";
            EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Commands/Open"), false);
            EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Commands/Stop"), true);
        };
        person.actions.push_back([&] { c.act(gui); });
        // The loop variable is a reference, so the capture refers to the element in c.then and
        // stays valid after the iteration. With a copy as loop variable, the stored lambda would
        // refer to something already gone.
        for (const auto& step : c.then) person.actions.push_back([&] { step(gui); });
        // The loop waits again only after the command has returned, so this step sees the controls
        // as the command's end left them.
        person.actions.push_back([&] {
            EXPECT_FALSE(tkIsDisabled(gui.openButton)) << "idle after the command";
            EXPECT_TRUE(tkIsDisabled(gui.stopButton)) << "idle after the command";
            EXPECT_FALSE(tkBusyPointer(gui.mainWindowObject));
            EXPECT_FALSE(tkIsLocked(gui.mainWindowObject));
            EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Commands/Open"), true);
            EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Commands/Stop"), false);
            ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
        });
        runMainLoop(session);
    }
};

TEST_F(MainLoopTest, DispatchesEachCommandBetweenBusyAndIdle) {
    // Takes a pointer to member instead of the gadget itself. The table is built once, but each
    // case creates new windows, so the gadget must be looked up when the step runs.
    auto press = [](Object* GuiContext::*gadget) {
        return [gadget](GuiContext& gui) { ASSERT_TRUE(tkPress(gui.*gadget)); };
    };
    auto pick = [](const char* item) {
        return [item](GuiContext& gui) { ASSERT_TRUE(tkPickMenu(gui.mainWindowObject, item)); };
    };
    auto key = [](const char* name) {
        return [name](GuiContext& gui) { ASSERT_TRUE(tkPressKey(gui.mainWindowObject, name)); };
    };
    // Checks that the main window is shut off before pressing the button, since Save and Cancel
    // both end the preferences and with them the lock. The refused press on Delete Obsolete shows
    // that the lock holds for real input and isn't just a flag.
    auto pressInPrefs = [](const char* label) {
        return [label](GuiContext& gui) {
            ASSERT_NE(prefsWindowObject(), nullptr);
            // The preferences window belongs to the main window, which takes no input meanwhile.
            EXPECT_TRUE(tkIsTransientFor(prefsWindowObject(), gui.mainWindowObject));
            EXPECT_TRUE(tkIsLocked(gui.mainWindowObject));
            EXPECT_FALSE(tkPress(gui.deleteObsoleteButton));
            ASSERT_TRUE(tkPress(tkFindGadget(prefsWindowObject(), label)));
        };
    };
    // Looks the row up when the step runs, because each case fills the list anew. It compares only
    // the start of the text, as SetUp does, and the cast gives both returns the same type.
    auto archiveRow = [](GuiContext& gui) {
        for (const TkRow& row : tkListRows(gui.listGadget))
            if (row.text.rfind("Foo.lha", 0) == 0) return row.node;
        return static_cast<Node*>(nullptr);
    };
    // The columns are the name, the first input, the later inputs, the requester answers, the
    // expected commands and the expected requesters. Only Save among the ways out of the
    // preferences leads to a refresh. The same command is reached by button, menu, key or
    // double-click and must leave the same line.
    const std::vector<DispatchCase> cases = {
        {"download changed", press(&GuiContext::downloadChangedButton), {}, {}, {"downloadChanged busy"}, {}},
        {"delete obsolete confirmed", press(&GuiContext::deleteObsoleteButton), {}, {1}, {"deleteObsolete busy"},
         {"DELETE"}},
        {"delete obsolete aborted", press(&GuiContext::deleteObsoleteButton), {}, {0}, {}, {"DELETE"}},
        {"open", press(&GuiContext::openButton), {}, {}, {"openSelected busy"}, {}},
        {"download", press(&GuiContext::downloadButton), {}, {}, {"downloadSelected busy"}, {}},
        {"readme", press(&GuiContext::readmeButton), {}, {}, {"showSelectedReadme busy"}, {}},
        {"prefs saved", press(&GuiContext::prefsButton), {pressInPrefs("Save")}, {}, {"refreshMirror busy"}, {}},
        {"prefs cancelled", press(&GuiContext::prefsButton), {pressInPrefs("Cancel")}, {}, {}, {}},
        {"prefs closed", press(&GuiContext::prefsButton),
         {[](GuiContext&) { ASSERT_TRUE(tkCloseWindow(prefsWindowObject())); }}, {}, {}, {}},
        {"list click", [&](GuiContext& gui) { ASSERT_TRUE(tkSelectRow(gui.listGadget, archiveRow(gui))); }, {}, {}, {}, {}},
        {"stop while idle", [](GuiContext& gui) { EXPECT_FALSE(tkPress(gui.stopButton)); }, {}, {}, {}, {}},
        {"escape while idle", key("Escape"), {}, {}, {}, {}},
        {"double-click on an archive", [&](GuiContext& gui) { ASSERT_TRUE(tkDoubleClickRow(gui.listGadget, archiveRow(gui))); },
         {}, {}, {"openSelected busy"}, {}},
        {"return on an archive",
         [&](GuiContext& gui) {
             ASSERT_TRUE(tkSelectRow(gui.listGadget, archiveRow(gui)));
             // Return is sent to the window, not to the list, so the list has to be made the
             // active gadget first.
             ASSERT_TRUE(IDoMethod(gui.mainWindowObject, WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gui.listGadget)));
             ASSERT_TRUE(tkPressKey(gui.mainWindowObject, "Return"));
         },
         {}, {}, {"openSelected busy"}, {}},
        {"menu refresh", pick("Project/Refresh"), {}, {}, {"refreshMirror busy"}, {}},
        {"key refresh", key("F5"), {}, {}, {"refreshMirror busy"}, {}},
        {"menu preferences", pick("Project/Preferences\u2026"), {pressInPrefs("Cancel")}, {}, {}, {}},
        {"menu about", pick("Help/About"), {}, {1}, {}, {"About RavelportGUI|RavelportGUI 1.2 (03.04.08)|OK"}},
        {"menu open", pick("Commands/Open"), {}, {}, {"openSelected busy"}, {}},
        {"menu download", pick("Commands/Download"), {}, {}, {"downloadSelected busy"}, {}},
        {"menu readme", pick("Commands/Readme"), {}, {}, {"showSelectedReadme busy"}, {}},
        {"menu download changed", pick("Commands/Download Changed"), {}, {}, {"downloadChanged busy"}, {}},
        {"menu download new and changed", pick("Commands/Download New and Changed"), {}, {},
         {"downloadNewAndChanged busy"}, {}},
        {"menu delete obsolete", pick("Commands/Delete Obsolete"), {}, {0}, {}, {"DELETE"}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ScriptedPerson person;
        run(c, person);
        // ranOut would mean that the loop asked for input after the last step, and so did not end
        // on the close.
        EXPECT_FALSE(person.ranOut);
        EXPECT_EQ(recordedCommands(), c.calls);
        // The row is const, so the placeholder is replaced in a copy.
        std::vector<std::string> requesters = c.requesters;
        for (std::string& text : requesters)
            if (text == "DELETE") text = deleteQuestion();
        EXPECT_EQ(person.requesterTexts, requesters);
        EXPECT_EQ(tkGadgetText(windows.statusGadget), "unchanged") << "the commands report, not the loop";
        // Also catches a preferences window that stayed open after its case.
        EXPECT_EQ(tkOpenWindows(), std::vector<Object*>{windows.mainWindowObject});
    }
}

// Return presses the gadget that keeps the files, in the question before moving them to the
// trash and in the one before deleting them for good where no trash can take them.
TEST_F(MainLoopTest, ReturnInADeleteQuestionKeepsTheFiles) {
    // The starred button is again the one that keeps the files, here Keep in place of Abort.
    const std::string forGood = "RavelportGUI|No trash can take the obsolete files: something that is no trash "
                                "directory holds the trash's place.\nDelete them for good? They cannot be brought "
                                "back.\n\n1 file, 33 % of the mirror, 300 bytes, in " + mirror.path + "/|Delete for Good|*Keep";
    struct Case {
        const char* name;
        bool withTrash;
        bool pressReturn;
        std::vector<std::string> calls;
    } cases[] = {
        {"return", true, true, {}},
        {"ok", true, false, {"deleteObsolete busy"}},
        {"return without a trash", false, true, {}},
        {"delete for good", false, false, {"deleteObsolete for good busy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A plain file takes the name the trash directory would need, so the trash can't be used
        // and the second question comes up. It has to be there before the loop runs.
        if (!c.withTrash) std::ofstream(dataHome.path + "/Trash") << "no directory";
        ScriptedPerson person;
        // The prepared answer is the confirming one in every case. When a Return case still
        // records no command, the key alone must have chosen the keeping button.
        person.requesterAnswers = {1};
        person.onRequester = [&] {
            if (c.pressReturn) {
                EXPECT_TRUE(tkPressRequesterKey("Return"));
            }
        };
        person.actions.push_back([&] { ASSERT_TRUE(tkPress(windows.deleteObsoleteButton)); });
        person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(windows.mainWindowObject)); });
        runMainLoop(session);
        EXPECT_EQ(recordedCommands(), c.calls);
        EXPECT_EQ(person.requesterTexts, std::vector<std::string>{c.withTrash ? deleteQuestion() : forGood});
        // The directory survives the renewal of the session, so whatever lies under this name
        // would reach the next case.
        std::filesystem::remove_all(dataHome.path + "/Trash");
    }
}

TEST_F(MainLoopTest, ViewChooserRebuildsWithoutSwitchingTheControls) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    person.actions.push_back([&] { ASSERT_TRUE(tkPickChooser(gui.viewChooser, VIEW_NEW)); });
    // The list is rebuilt between the two waits, so the result can be read only in this second
    // step. The status counts all four states although the view asks for the new ones.
    person.actions.push_back([&] {
        EXPECT_EQ(tkListRows(gui.listGadget).size(), 3u);
        EXPECT_EQ(tkGadgetText(gui.statusGadget), exampleCounts);
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
    });
    runMainLoop(session);
    EXPECT_FALSE(person.ranOut);
    EXPECT_TRUE(recordedCommands().empty());
}

TEST_F(MainLoopTest, CommandQueuedBeforeTheCloseRunsFirst) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    // All three inputs arrive within one wait. The loop must work through what is already queued
    // before it ends, so even the readme pressed after the close runs, and no further wait
    // follows.
    person.actions.push_back([&] {
        ASSERT_TRUE(tkPress(gui.downloadButton));
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
        ASSERT_TRUE(tkPress(gui.readmeButton));
    });
    runMainLoop(session);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(recordedCommands(), (std::vector<std::string>{"downloadSelected busy", "showSelectedReadme busy"}));
}

TEST_F(MainLoopTest, ClosingTheWindowDuringATransferStopsItAndThenEndsTheProgram) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    bool closed = false;
    person.onPolling = [&](Object* window) {
        // Polling happens many times, also for other windows. An enabled Stop button marks the
        // running transfer, and the flag lets the close happen once; a close that is refused
        // leaves it false and is tried again at the next poll.
        if (window != gui.mainWindowObject || closed || tkIsDisabled(gui.stopButton)) return;
        closed = tkCloseWindow(gui.mainWindowObject);
    };
    // The only step: the close comes from within the transfer, so a second wait would find the
    // script empty and set ranOut.
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.downloadChangedButton)); });
    runMainLoop(session);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(person.ranOut) << "the program ended without waiting for more input";
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"downloadChanged busy"});
    EXPECT_TRUE(tkIsDisabled(gui.stopButton)) << "the transfer ended before the program did";
}

// The host's requests to end (SIGTERM, SIGHUP, SIGINT) arrive as the break signal once caught.
TEST_F(MainLoopTest, ABreakDuringATransferStopsItAndThenEndsTheProgram) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    bool raised = false;
    person.onPolling = [&](Object* window) {
        if (window != gui.mainWindowObject || raised || tkIsDisabled(gui.stopButton)) return;
        // Signals the test's own task, which is also the one that runs the loop and the transfer.
        Signal(SIGBREAKF_CTRL_C);
        raised = true;
    };
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.downloadChangedButton)); });
    runMainLoop(session);
    EXPECT_TRUE(raised);
    EXPECT_FALSE(person.ranOut) << "the program ended without waiting for more input";
    EXPECT_EQ(tkGadgetText(gui.statusGadget), "stopped") << "the double reports a stop as this";
    EXPECT_TRUE(tkIsDisabled(gui.stopButton)) << "the transfer ended before the program did";
}

TEST_F(MainLoopTest, ABreakWhileIdleEndsTheProgram) {
    ScriptedPerson person;
    person.actions.push_back([&] { Signal(SIGBREAKF_CTRL_C); });
    // A trap that is reached only if the loop waits again instead of ending.
    person.actions.push_back([&] { ADD_FAILURE() << "input was read after the break"; });
    runMainLoop(session);
    // SetSignal clears the bit and returns its former state. Zero proves that the loop consumed
    // the break, and a leftover one would not reach the next test.
    EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, 0u) << "the break was taken";
}

// No step closes the window, so the loop can end only through Quit itself. The state during a
// transfer is covered by DuringATransferOnlyStopAndQuitCanBePicked.
TEST_F(MainLoopTest, QuitEndsTheProgramAndStaysUsableWhateverElseIs) {
    for (const char* way : {"menu", "key"}) {
        SCOPED_TRACE(way);
        TearDown();
        SetUp();
        ScriptedPerson person;
        GuiContext& gui = windows;
        person.actions.push_back([&] {
            EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Project/Quit"), true);
            if (std::string(way) == "menu")
                ASSERT_TRUE(tkPickMenu(gui.mainWindowObject, "Project/Quit"));
            else
                ASSERT_TRUE(tkPressKey(gui.mainWindowObject, "Ctrl+Q"));
        });
        runMainLoop(session);
        EXPECT_FALSE(person.ranOut);
        EXPECT_TRUE(recordedCommands().empty());
    }
}

TEST_F(MainLoopTest, BeforeTheFirstRefreshOnlyTheHelpAndQuitCanBePicked) {
    // Replaces the session from SetUp by one that has no compared tree and was never set to idle.
    // The main loop isn't run, and TearDown destroys this second session.
    destroyWindowSession(session);
    createWindowSession(session);
    ASSERT_TRUE(session.ok);
    for (const char* item : {"Project/Refresh", "Project/Preferences\u2026", "Commands/Open", "Commands/Download",
                             "Commands/Readme", "Commands/Download Changed", "Commands/Download New and Changed",
                             "Commands/Delete Obsolete", "Commands/Search\u2026", "Commands/Stop"})
        EXPECT_EQ(tkMenuItemEnabled(windows.mainWindowObject, item), false) << item;
    for (const char* item : {"Help/Contents\u2026", "Help/About", "Project/Quit"})
        EXPECT_EQ(tkMenuItemEnabled(windows.mainWindowObject, item), true) << item;
}

TEST_F(MainLoopTest, DuringATransferOnlyStopAndQuitCanBePicked) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    std::vector<std::string> enabledDuring;
    person.onPolling = [&](Object* window) {
        // The filled list doubles as the flag that the probe is done, so the items are read at the
        // first poll of the transfer only.
        if (window != gui.mainWindowObject || !enabledDuring.empty() || tkIsDisabled(gui.stopButton)) return;
        for (const char* item : {"Project/Refresh", "Project/Preferences\u2026", "Help/Contents\u2026", "Help/About",
                                 "Project/Quit", "Commands/Download Changed", "Commands/Stop"})
            if (tkMenuItemEnabled(gui.mainWindowObject, item) == true) enabledDuring.push_back(item);
        // Ends the transfer, so that the loop comes back to the second step, where Help/About must
        // be enabled again.
        tkPress(gui.stopButton);
    };
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.downloadChangedButton)); });
    person.actions.push_back([&] {
        EXPECT_EQ(tkMenuItemEnabled(gui.mainWindowObject, "Help/About"), true) << "back once it has ended";
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
    });
    runMainLoop(session);
    // The order is that of the probed items, not of their enabling.
    EXPECT_EQ(enabledDuring, (std::vector<std::string>{"Project/Quit", "Commands/Stop"}));
}

TEST_F(MainLoopTest, EscapeDuringATransferStopsIt) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    bool pressed = false;
    person.onPolling = [&](Object* window) {
        if (window != gui.mainWindowObject || pressed || tkIsDisabled(gui.stopButton)) return;
        pressed = tkPressKey(gui.mainWindowObject, "Escape");
    };
    LONG stopped = 0;
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.downloadChangedButton)); });
    person.actions.push_back([&] {
        // Taken at the wait after the transfer and before the close, so 1 shows that Escape ended
        // it and not the closing window. It would stay 0 if this step were never reached.
        stopped = recordedCommands().size();
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
    });
    runMainLoop(session);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(tkGadgetText(gui.statusGadget), "stopped") << "the double reports a stop as this";
}

// Either function may be null, which skips that moment.
struct EscapeCase {
    const char* name;
    std::function<void(GuiContext&)> before;  // before the transfer starts
    std::function<void(GuiContext&)> during;  // during it, before Escape
};

// Escape stops a transfer whatever had the keyboard: it is pressed in the window that has it now.
TEST_F(MainLoopTest, EscapeStopsATransferWhateverHadTheKeyboard) {
    const EscapeCase cases[] = {
        {"a menu opened and closed", nullptr,
         [](GuiContext& gui) { ASSERT_TRUE(tkOpenAndCloseMenu(gui.mainWindowObject, "Commands")); }},
        {"a menu opened and closed before", [](GuiContext& gui) { ASSERT_TRUE(tkOpenAndCloseMenu(gui.mainWindowObject, "Project")); },
         nullptr},
        {"the Stop button",  nullptr,
         [](GuiContext& gui) {
             ASSERT_TRUE(IDoMethod(gui.mainWindowObject, WM_ACTIVATEGADGET, reinterpret_cast<uintptr_t>(gui.stopButton)));
         }},
        {"the search field", [](GuiContext& gui) {
             // The keyboard is in the search window here, where Escape closes the window while the
             // program is idle. During a transfer the same key has to stop the transfer.
             ASSERT_TRUE(tkIsOpen(gui.searchWindowObject));
             ASSERT_TRUE(tkTypeText(gui.searchTextGadget, "foo"));
             ASSERT_TRUE(tkIsActive(gui.searchTextGadget));
         },
         nullptr},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ScriptedPerson person;
        GuiContext& gui = windows;
        bool pressed = false;
        person.onPolling = [&](Object* window) {
            if (window != gui.mainWindowObject || pressed || tkIsDisabled(gui.stopButton)) return;
            if (c.during) c.during(gui);
            // Asks for the window that has the keyboard at this moment, as a real key press would
            // go there. Sending Escape to the main window would pass even if the search window
            // swallowed the key.
            Object* keyboard = tkActiveWindow();
            ASSERT_TRUE(keyboard) << "no window has the keyboard";
            pressed = tkPressKey(keyboard, "Escape");
        };
        // The search window opens at the main loop's next round.
        person.actions.push_back([&] { ASSERT_TRUE(tkPressKey(gui.mainWindowObject, "Ctrl+F")); });
        // Runs with the search window already open, so each case has two windows that could hold
        // the keyboard.
        person.actions.push_back([&] {
            if (c.before) c.before(gui);
            ASSERT_TRUE(tkPress(gui.downloadChangedButton));
        });
        person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject)); });
        runMainLoop(session);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(recordedCommands(), std::vector<std::string>{"downloadChanged busy"});
        EXPECT_EQ(tkGadgetText(gui.statusGadget), "stopped") << "the double reports a stop as this";
    }
}

TEST_F(MainLoopTest, SearchWindowRunsTheSearchAndClosesOnItsGadget) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.searchButton)); });
    person.actions.push_back([&] {
        EXPECT_TRUE(tkIsOpen(gui.searchWindowObject));
        EXPECT_TRUE(tkIsTransientFor(gui.searchWindowObject, gui.mainWindowObject));
        EXPECT_TRUE(tkIsActive(gui.searchTextGadget));
        // Three inputs in one wait: the text, the Search button and the text field itself. The
        // last two each start a search, which gives the two recorded lines; "idle" in them shows
        // that a search doesn't switch the controls to busy.
        ASSERT_TRUE(tkTypeText(gui.searchTextGadget, "foo"));
        ASSERT_TRUE(tkPress(gui.searchRunButton));
        ASSERT_TRUE(tkPress(gui.searchTextGadget));
    });
    person.actions.push_back([&] { ASSERT_TRUE(tkCloseWindow(gui.searchWindowObject)); });
    person.actions.push_back([&] {
        EXPECT_FALSE(tkIsOpen(gui.searchWindowObject));
        // The loop waits on this mask, so it has to be empty once the window that supplied the
        // signal is closed.
        EXPECT_EQ(gui.searchSignalMask, 0u);
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
    });
    runMainLoop(session);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(recordedCommands(), (std::vector<std::string>{"runSearch idle", "runSearch idle"}));
}

TEST_F(MainLoopTest, EscapeClosesTheSearchWindowAndCtrlFOpensIt) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    person.actions.push_back([&] { ASSERT_TRUE(tkPressKey(gui.mainWindowObject, "Ctrl+F")); });
    person.actions.push_back([&] {
        ASSERT_TRUE(tkIsOpen(gui.searchWindowObject));
        // The key goes to the search window, with no transfer running, so it closes that window
        // and leaves the main loop going for the next step.
        ASSERT_TRUE(tkPressKey(gui.searchWindowObject, "Escape"));
    });
    person.actions.push_back([&] {
        EXPECT_FALSE(tkIsOpen(gui.searchWindowObject));
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
    });
    runMainLoop(session);
    EXPECT_FALSE(person.ranOut);
    EXPECT_TRUE(recordedCommands().empty());
}

TEST_F(MainLoopTest, SearchInputQueuedWithTheCloseIsStillHandled) {
    ScriptedPerson person;
    GuiContext& gui = windows;
    person.actions.push_back([&] { ASSERT_TRUE(tkPress(gui.searchButton)); });
    person.actions.push_back([&] {
        // The main window is closed first, and the search is pressed within the same wait. The
        // loop must still read the other window's input before it ends, which gives the one
        // recorded search.
        ASSERT_TRUE(tkCloseWindow(gui.mainWindowObject));
        ASSERT_TRUE(tkPress(gui.searchRunButton));
    });
    runMainLoop(session);
    EXPECT_FALSE(person.ranOut);
    EXPECT_EQ(recordedCommands(), std::vector<std::string>{"runSearch idle"});
    EXPECT_TRUE(tkIsOpen(gui.searchWindowObject)) << "closed by the destruction of the context";
}

}  // namespace
