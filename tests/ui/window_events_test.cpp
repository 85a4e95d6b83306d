// Polling both windows, the three control states, the search window, the wheel and the progress display.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"

namespace {

using WindowEventsTest = GuiTest;

// Feeds presses, keys, menu picks and wheel turns to the main and search windows and checks the
// numbers their polls return, the state of the gadgets and the result of showProgress. Input is
// queued first and taken by a later poll. A poll returns 1 when nothing is left, so the two drain
// helpers collect results up to that value. During a transfer showProgress takes the messages
// instead, and its true result means stop.
std::vector<LONG> drainMainWindow(GuiContext& gui) {
    std::vector<LONG> results;
    for (LONG result = pollMainWindow(gui); result != 1; result = pollMainWindow(gui)) results.push_back(result);
    return results;
}

// Ends at once for a search window that is not open, because its poll then returns 1 straight
// away.
std::vector<LONG> drainSearchWindow(GuiContext& gui) {
    std::vector<LONG> results;
    for (LONG result = pollSearchWindow(gui); result != 1; result = pollSearchWindow(gui)) results.push_back(result);
    return results;
}

TEST_F(WindowEventsTest, MainWindowReportsReleasesCloseAndNothingElse) {
    for (LONG i = 0; i < 3; ++i) insertEntry(*app.tree, "File" + std::to_string(i) + ".lha", i, EntryStatus::New, EntryKind::File);
    rebuildEntryList(gui(), *app.tree);
    setControlsIdle(gui());
    // Throws away whatever building the list and switching the controls queued, so the results
    // below come only from the test's own input.
    drainMainWindow(gui());

    // Open, Download and Readme act on the selected archive, so one is selected first; the
    // window follows the selection once its release was taken.
    ASSERT_TRUE(tkSelectRow(gui().listGadget, tkListRows(gui().listGadget).at(1).node));
    // Taking the selection returns 0, meaning no command, yet it must be taken: the buttons for a
    // single archive are enabled only after it.
    EXPECT_EQ(drainMainWindow(gui()), std::vector<LONG>{0});
    ASSERT_TRUE(tkPress(gui().downloadChangedButton));
    ASSERT_TRUE(tkPress(gui().deleteObsoleteButton));
    ASSERT_TRUE(tkPress(gui().openButton));
    ASSERT_TRUE(tkPress(gui().downloadButton));
    ASSERT_TRUE(tkPress(gui().readmeButton));
    ASSERT_TRUE(tkPickChooser(gui().viewChooser, VIEW_NEW));
    ASSERT_TRUE(tkPress(gui().prefsButton));
    ASSERT_TRUE(tkPress(gui().searchButton));
    ASSERT_TRUE(tkSelectRow(gui().listGadget, tkListRows(gui().listGadget).at(2).node));
    ASSERT_TRUE(tkCloseWindow(gui().mainWindowObject));
    // One result per action in the order queued: 4 and 5 for the two bulk buttons, 7, 8 and 9 for
    // Open, Download and Readme, 10 for the chooser, 11 for Prefs, 12 for Search, 0 for the
    // selection and 2 for the close gadget.
    const std::vector<LONG> expected = {4, 5, 7, 8, 9, 10, 11, 12, 0, 2};
    EXPECT_EQ(drainMainWindow(gui()), expected);
    EXPECT_EQ(pollMainWindow(gui()), 1);
    // The poll only reports the close gadget; closing the window is left to its caller.
    EXPECT_TRUE(tkIsOpen(gui().mainWindowObject));
}

TEST_F(WindowEventsTest, SearchWindowReportsTheSearchForButtonAndReturn) {
    EXPECT_EQ(pollSearchWindow(gui()), 1);
    openSearchWindow(gui());
    ASSERT_TRUE(tkIsOpen(gui().searchWindowObject));
    // The mask is nonzero only while the window is open, and goes back to 0 with
    // closeSearchWindow.
    EXPECT_NE(gui().searchSignalMask, 0u);
    drainSearchWindow(gui());
    ASSERT_TRUE(tkPress(gui().searchRunButton));
    // Pressing the text field plays the part of Return in it and must give the same 13 as the
    // button.
    ASSERT_TRUE(tkPress(gui().searchTextGadget));
    ASSERT_TRUE(tkCloseWindow(gui().searchWindowObject));
    EXPECT_EQ(drainSearchWindow(gui()), (std::vector<LONG>{13, 13, 2}));
    EXPECT_TRUE(tkIsOpen(gui().searchWindowObject));
    closeSearchWindow(gui());
    EXPECT_FALSE(tkIsOpen(gui().searchWindowObject));
    EXPECT_EQ(gui().searchSignalMask, 0u);
    EXPECT_EQ(pollSearchWindow(gui()), 1);
}


// One path through the control states: the functions in switches are called in order on a new GUI,
// and the flags describe the state after the last of them. Stop is enabled exactly when the list
// is disabled, which is the busy state. The initial state differs from idle only in its disabled
// commands.
struct ControlStateCase {
    const char* name;
    std::vector<void (*)(GuiContext&)> switches;
    bool commandsDisabled, listDisabled, stopDisabled;
};

TEST_F(WindowEventsTest, ControlsFollowTheThreeStates) {
    const ControlStateCase cases[] = {
        {"initial", {}, true, false, true},
        {"busy", {setControlsBusy}, true, true, false},
        {"idle", {setControlsIdle}, false, false, true},
        {"busy after idle", {setControlsIdle, setControlsBusy}, true, true, false},
        {"idle after busy", {setControlsBusy, setControlsIdle}, false, false, true},
    };
    for (const ControlStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The GUI is built anew so that no case inherits the state left by the one before.
        destroyGui(gui());
        createGui(gui());
        ASSERT_TRUE(gui().ok);
        for (auto switchControls : c.switches) switchControls(gui());
        for (Object* gadget : {gui().downloadChangedButton, gui().deleteObsoleteButton, gui().viewChooser,
                               gui().prefsButton, gui().searchButton})
            EXPECT_EQ(tkIsDisabled(gadget), c.commandsDisabled) << tkGadgetText(gadget);
        // No row is selected, so nothing is there for the commands on an archive to act on.
        for (Object* gadget : {gui().openButton, gui().downloadButton, gui().readmeButton})
            EXPECT_TRUE(tkIsDisabled(gadget)) << tkGadgetText(gadget);
        EXPECT_EQ(tkIsDisabled(gui().listGadget), c.listDisabled);
        EXPECT_EQ(tkIsDisabled(gui().stopButton), c.stopDisabled);
        EXPECT_FALSE(tkIsDisabled(gui().statusGadget));
    }
}

TEST_F(WindowEventsTest, SearchWindowKeepsItsTextAndClosesWhenBusy) {
    openSearchWindow(gui());
    ASSERT_TRUE(tkTypeText(gui().searchTextGadget, "foo"));
    // A second open must only activate the text field again; the count of two is the main window
    // and one search window.
    openSearchWindow(gui());
    EXPECT_EQ(tkOpenWindows().size(), 2u);
    EXPECT_TRUE(tkIsActive(gui().searchTextGadget));

    setControlsBusy(gui());
    EXPECT_FALSE(tkIsOpen(gui().searchWindowObject));
    EXPECT_EQ(gui().searchWindow, nullptr);
    // Going idle does not bring back a search window that going busy has closed; it takes another
    // open, which finds the text kept.
    setControlsIdle(gui());
    EXPECT_FALSE(tkIsOpen(gui().searchWindowObject));

    openSearchWindow(gui());
    EXPECT_TRUE(tkIsOpen(gui().searchWindowObject));
    EXPECT_EQ(tkGadgetText(gui().searchTextGadget), "foo");
    EXPECT_TRUE(tkIsActive(gui().searchTextGadget));
}

TEST_F(WindowEventsTest, EveryWheelMessageScrollsTheListTwoLines) {
    for (int i = 0; i < 200; ++i) {
        char name[32];
        // Zero padding keeps the order by name equal to the order by number.
        std::snprintf(name, sizeof name, "File%03d.lha", i);
        insertEntry(*app.tree, name, i, EntryStatus::Equal, EntryKind::File);
    }
    rebuildEntryList(gui(), *app.tree);
    ASSERT_EQ(tkListTop(gui().listGadget), 0);

    struct WheelCase {
        WORD deltaY;
        LONG top;
    };
    // Only the sign of the delta counts: 1, 5 and 120 each move two lines down, to 2, 4 and 6; 0
    // moves nothing; -1 and -30 each move two lines up, to 4 and 2.
    const WheelCase turns[] = {{1, 2}, {5, 4}, {120, 6}, {0, 6}, {-1, 4}, {-30, 2}};
    for (const WheelCase& turn : turns) {
        ASSERT_TRUE(tkTurnWheel(gui().mainWindowObject, turn.deltaY));
        EXPECT_TRUE(drainMainWindow(gui()).empty()) << "a wheel message is the hook's, not the loop's";
        EXPECT_EQ(tkListTop(gui().listGadget), turn.top) << "after delta " << turn.deltaY;
    }
}

TEST_F(WindowEventsTest, WheelHookIgnoresMessagesWithoutWheelData) {
    IntuiWheelData wheel;
    wheel.WheelY = 1;
    IntuiMessage message;
    message.Class = IDCMP_EXTENDEDMOUSE;
    // With this code IAddress is not announced as wheel data, so the hook must not read it,
    // although a valid structure is there.
    message.Code = 0;
    message.IAddress = &wheel;
    for (int i = 0; i < 100; ++i) insertEntry(*app.tree, "F" + std::to_string(i), i, EntryStatus::Equal, EntryKind::File);
    rebuildEntryList(gui(), *app.tree);
    wheelHook(gui().inputHook.get(), gui().mainWindowObject, &message);
    EXPECT_EQ(tkListTop(gui().listGadget), 0);
    // The same message with the code for wheel data now scrolls, which shows that the code alone
    // made the difference.
    message.Code = IMSGCODE_INTUIWHEELDATA;
    wheelHook(gui().inputHook.get(), gui().mainWindowObject, &message);
    EXPECT_EQ(tkListTop(gui().listGadget), 2);
}

TEST_F(WindowEventsTest, ProgressTakesEveryQueuedMessageAndStopsOnStopOrClose) {
    setControlsBusy(gui());

    EXPECT_FALSE(showProgress(gui(), 500, 1000));
    EXPECT_EQ(tkGaugeMax(gui().gaugeGadget), 1000);
    EXPECT_EQ(tkGaugeLevel(gui().gaugeGadget), 500);

    ASSERT_TRUE(tkPress(gui().stopButton));
    ASSERT_TRUE(tkPress(gui().stopButton));
    // One call takes both presses of Stop, so the poll after it finds nothing that could be
    // mistaken for a later command.
    EXPECT_TRUE(showProgress(gui(), 20, 1000));
    EXPECT_EQ(pollMainWindow(gui()), 1);
    // Stop ends only the transfer; the request to end the program is set by the close gadget.
    EXPECT_FALSE(gui().closeRequested);

    // Closing the window stops the transfer; the program ends once it has ended.
    ASSERT_TRUE(tkCloseWindow(gui().mainWindowObject));
    EXPECT_TRUE(showProgress(gui(), 10, 1000));
    EXPECT_TRUE(gui().closeRequested);
    EXPECT_EQ(pollMainWindow(gui()), 1);
    EXPECT_TRUE(tkIsOpen(gui().mainWindowObject));
}

TEST_F(WindowEventsTest, EscapeStopsATransferAndQuitStopsItAndEndsTheProgram) {
    setControlsBusy(gui());
    // Escape and the Stop menu item act like the Stop button and leave closeRequested alone. Quit
    // comes last because the flag, once set, would spoil the checks before it.
    ASSERT_TRUE(tkPressKey(gui().mainWindowObject, "Escape"));
    EXPECT_TRUE(showProgress(gui(), 1, 2));
    EXPECT_FALSE(gui().closeRequested);
    ASSERT_TRUE(tkPickMenu(gui().mainWindowObject, "Commands/Stop"));
    EXPECT_TRUE(showProgress(gui(), 1, 2));
    EXPECT_FALSE(gui().closeRequested);
    ASSERT_TRUE(tkPickMenu(gui().mainWindowObject, "Project/Quit"));
    EXPECT_TRUE(showProgress(gui(), 1, 2));
    EXPECT_TRUE(gui().closeRequested);
}

TEST_F(WindowEventsTest, GaugeScalesSizesBeyondItsThirtyTwoBits) {
    // 6000000000 does not fit a signed 32-bit gauge, whose limit is 2147483647. Half of it,
    // 3000000000, is still too large, a quarter is 1500000000 and fits. The level is divided by
    // the same 4, giving 750000000, so the bar still stands at one half.
    EXPECT_FALSE(showProgress(gui(), 3000000000LL, 6000000000LL));
    EXPECT_EQ(tkGaugeMax(gui().gaugeGadget), 1500000000);
    EXPECT_EQ(tkGaugeLevel(gui().gaugeGadget), 750000000);
}

TEST_F(WindowEventsTest, StatusLineKeepsItsOwnCopyAndShowsUnderscores) {
    {
        std::string text = "Downloading: game/my_file.lha";
        setStatusText(gui(), text.c_str());
        // Overwrites the buffer, and the block then ends its life, so a status line that kept only
        // the pointer could not show the right text. The underscore in the name must appear as a
        // character and not be taken as a shortcut mark.
        text.assign(text.size(), 'x');
    }
    EXPECT_EQ(statusText(), "Downloading: game/my_file.lha");
}

TEST_F(WindowEventsTest, BusyPointerGoesOnAndOff) {
    // Checked before switching on, so that the later true is known to come from busyPointerOn.
    EXPECT_FALSE(tkBusyPointer(gui().mainWindowObject));
    busyPointerOn(gui());
    EXPECT_TRUE(tkBusyPointer(gui().mainWindowObject));
    busyPointerOff(gui());
    EXPECT_FALSE(tkBusyPointer(gui().mainWindowObject));
}

}  // namespace
