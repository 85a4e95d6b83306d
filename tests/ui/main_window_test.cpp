// The windows right after createGui, and destroyGui on records in any state.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "ui/entry_list.h"

namespace {

using MainWindowTest = GuiTest;

// Ties a command id to a gadget field and the text it shows. The member pointer names the field
// without an instance, so the table can be constant and is applied to each test's own GuiContext.
struct GadgetCase {
    UWORD id;
    Object* GuiContext::*gadget;
    const char* label;
};
// The chooser's text is its selected label, so "All" here also says which view is chosen at the
// start. The list and the status line are checked apart from this table.
const GadgetCase mainGadgets[] = {
    {CMD_DOWNLOAD_CHANGED, &GuiContext::downloadChangedButton, "Download Changed"},
    {CMD_DELETE_OBSOLETE, &GuiContext::deleteObsoleteButton, "Delete Obsolete"},
    {CMD_STOP, &GuiContext::stopButton, "Stop"},
    {CMD_OPEN, &GuiContext::openButton, "Open"},
    {CMD_DOWNLOAD, &GuiContext::downloadButton, "Download"},
    {CMD_README, &GuiContext::readmeButton, "Readme"},
    {CMD_VIEW, &GuiContext::viewChooser, "All"},
    {CMD_PREFS, &GuiContext::prefsButton, "Prefs"},
    {CMD_SEARCH, &GuiContext::searchButton, "Search"},
};

TEST_F(MainWindowTest, OpensWithEveryControlButTheListDisabled) {
    EXPECT_TRUE(tkIsOpen(gui().mainWindowObject));
    EXPECT_FALSE(tkIsOpen(gui().searchWindowObject));
    EXPECT_EQ(tkOpenWindows(), std::vector<Object*>{gui().mainWindowObject});
    // The open main window has a signal to wait on; the search window, built but closed, has an
    // empty mask.
    EXPECT_NE(gui().mainSignalMask, 0u);
    EXPECT_EQ(gui().searchSignalMask, 0u);
    EXPECT_EQ(statusText(), "");
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(tkIsDisabled(gui().listGadget));
    for (const GadgetCase& c : mainGadgets) {
        SCOPED_TRACE(c.label);
        Object* gadget = gui().*c.gadget;
        // The id and the record's field must lead to the same object, since events carry the id
        // while the code uses the field.
        EXPECT_EQ(tkFindGadgetById(gui().mainWindowObject, c.id), gadget);
        EXPECT_EQ(tkGadgetText(gadget), c.label);
        EXPECT_TRUE(tkIsDisabled(gadget));
    }
    EXPECT_EQ(tkFindGadgetById(gui().mainWindowObject, CMD_STATUS), gui().statusGadget);
    EXPECT_EQ(tkFindGadgetById(gui().mainWindowObject, CMD_LIST), gui().listGadget);
    // An id that no gadget in the window carries gives null.
    EXPECT_EQ(tkFindGadgetById(gui().mainWindowObject, 3), nullptr);
    EXPECT_EQ(tkFindGadgetById(gui().searchWindowObject, CMD_SEARCH_RUN), gui().searchRunButton);
    EXPECT_EQ(tkFindGadgetById(gui().searchWindowObject, CMD_SEARCH_TEXT), gui().searchTextGadget);
    EXPECT_EQ(tkFindGadget(gui().searchWindowObject, "Search Text:"), gui().searchTextGadget);
    EXPECT_EQ(tkWindowTitle(gui().searchWindowObject), "Search");
}

TEST_F(MainWindowTest, ChooserOffersTheSevenViewsInOrder) {
    const char* labels[] = {"All", "Downloaded", "New", "Changed", "New+Changed", "Obsolete", "Search Results"};
    LONG index = 0;
    // The last node of an Exec list is its tail marker, whose ln_Succ is null, so the loop stops
    // there without counting it.
    for (Node* node = gui().chooserLabels->lh_Head; node->ln_Succ; node = node->ln_Succ, ++index) {
        // Selecting each index and reading the text back shows that the chooser numbers its views
        // in list order.
        SetGadgetAttrs(gui().viewChooser, gui().mainWindow, nullptr, {{CHOOSER_Selected, index}});
        EXPECT_EQ(tkGadgetText(gui().viewChooser), labels[index]);
    }
    // A list that ended early would pass every check in the loop; the count catches it.
    EXPECT_EQ(index, 7);
}

TEST_F(MainWindowTest, ObtainsTheFourRowPensInTheirColours) {
    EXPECT_EQ(tkPenRgb(gui().equalPen), 0x007700);
    EXPECT_EQ(tkPenRgb(gui().changedPen), 0x0000AA);
    EXPECT_EQ(tkPenRgb(gui().newPen), 0xAA0000);
    EXPECT_EQ(tkPenRgb(gui().obsoletePen), 0x444444);
}

TEST(DestroyGuiTest, ScreenWithoutFreePensLeavesThemUnsetAndUnreleased) {
    // Pens are counted for the whole toolkit, so the test measures against the number in use
    // before it began.
    const int pensBefore = tkPensInUse();
    tkLimitPens(pensBefore + 2);
    GuiContext gui;
    createGui(gui);
    // The limit would outlast this test, so it is put back before the ASSERT that may end it.
    tkLimitPens(-1);
    ASSERT_TRUE(gui.ok);
    EXPECT_EQ(tkPenRgb(gui.equalPen), 0x007700);
    EXPECT_EQ(tkPenRgb(gui.changedPen), 0x0000AA);
    // The limit left room for two pens, which went to equal and changed. The other two stay at -1,
    // and createGui still succeeds.
    EXPECT_EQ(gui.newPen, -1);
    EXPECT_EQ(gui.obsoletePen, -1);
    EXPECT_EQ(tkPensInUse(), pensBefore + 2);

    RepoDir tree;
    insertEntry(tree, "Baz.lha", 50, EntryStatus::New, EntryKind::File);
    insertEntry(tree, "Foo.lha", 10, EntryStatus::Equal, EntryKind::File);
    // This record is given no owner, unlike the fixture's, and its rows still take their pens by
    // status.
    rebuildEntryList(gui, tree);
    const std::vector<TkRow> rows = tkListRows(gui.listGadget);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pen, -1) << "a New row without its pen keeps the list's text colour";
    EXPECT_EQ(rows[1].pen, gui.equalPen);

    destroyGui(gui);
    // The two pens obtained are given back and the two at -1 are not counted as returned, so the
    // number is exactly the earlier one.
    EXPECT_EQ(tkPensInUse(), pensBefore);
}

TEST(DestroyGuiTest, IsSafeOnRecordsInAnyState) {
    GuiContext untouched;
    destroyGui(untouched);

    // As createGui leaves a record whose third chooser label could not be made.
    GuiContext stoppedAtLabels;
    // Each list is made and set up with NewList, as an Exec list must be before it is walked or
    // added to, even when it stays empty.
    for (auto* list : {&stoppedAtLabels.mainList, &stoppedAtLabels.searchList, &stoppedAtLabels.chooserLabels}) {
        *list = std::make_unique<List>();
        NewList(list->get());
    }
    for (const char* text : {"All", "Downloaded"}) AddTail(stoppedAtLabels.chooserLabels.get(), AllocChooserNode({{CNA_Text, text}}));
    stoppedAtLabels.ok = false;
    destroyGui(stoppedAtLabels);
    EXPECT_EQ(stoppedAtLabels.mainList, nullptr);
    EXPECT_EQ(stoppedAtLabels.searchList, nullptr);
    EXPECT_EQ(stoppedAtLabels.chooserLabels, nullptr);
    EXPECT_TRUE(tkOpenWindows().empty());

    GuiContext twice;
    createGui(twice);
    ASSERT_TRUE(twice.ok);
    destroyGui(twice);
    EXPECT_TRUE(tkOpenWindows().empty());
    // Zero, not a difference: this holds because the earlier tests gave their pens back too.
    EXPECT_EQ(tkPensInUse(), 0);
    EXPECT_EQ(twice.equalPen, -1);
    // The pens are already -1 and the windows closed, so this call must find nothing left to
    // release; the test passes by getting through it.
    destroyGui(twice);
}

}  // namespace

namespace {

// The pace goes beside whatever the status says while the action runs, and with its outcome.
TEST_F(MainWindowTest, TheStatusLineTellsThePaceBesideWhatIsBeingDone) {
    Reporter& reporter = *app.reporter;
    reporter.showStatus("Downloading: game/x.lha");
    EXPECT_EQ(statusText(), "Downloading: game/x.lha");
    // 2100000 bytes a second reads as 2.1 MB/s, counted in millions. Without a remaining time that
    // part is left out; 42 seconds then reads as 0:42.
    reporter.showPace(TransferPace{2100000, std::nullopt});
    EXPECT_EQ(statusText(), "Downloading: game/x.lha · 2.1 MB/s");
    reporter.showPace(TransferPace{2100000, 42});
    EXPECT_EQ(statusText(), "Downloading: game/x.lha · 2.1 MB/s · 0:42 left");
    // A new status replaces only the words; the last pace stays beside them.
    reporter.showStatus("134 of 400, 2 failed: game/y.lha");
    EXPECT_EQ(statusText(), "134 of 400, 2 failed: game/y.lha · 2.1 MB/s · 0:42 left");
    Outcome done;
    done.kind = OutcomeKind::ReadmeDownloaded;
    done.path = "game/y_lha.readme";
    reporter.showOutcome(done);
    // The whole line must equal the outcome's text, so the pace is gone, and the next status shows
    // that it does not come back.
    EXPECT_EQ(statusText(), outcomeText(done));
    reporter.showStatus("Reading directory...");
    EXPECT_EQ(statusText(), "Reading directory...");
}

}  // namespace
