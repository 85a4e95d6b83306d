// The windows for the keyboard and for assistive technology: mnemonics no two alike, a name and
// a hint on every control, rows that say their status in words and with a mark of their own, and
// the commands on one archive usable only while one is selected.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "example_tree.h"
#include "gui_fixture.h"
#include "platform/dos/dos_testing.h"
#include "ui/entry_list.h"
#include "ui/prefs_window.h"
#include "ui/window_events.h"

namespace {

using KeyboardAccessTest = GuiTest;

// Puts every letter of the window into a set, whose insert reports false for one already there, so
// each repeat is named by its letter. The trace names the window in each failure message.
void expectDistinctMnemonics(Object* window, const char* name) {
    SCOPED_TRACE(name);
    const std::vector<std::string> letters = tkMnemonics(window);
    // An empty result would skip the loop and pass unnoticed. The ASSERT leaves only this helper;
    // the calling test goes on with its next window.
    ASSERT_FALSE(letters.empty());
    std::set<std::string> seen;
    for (const std::string& letter : letters) {
        EXPECT_FALSE(letter.empty()) << "a button or title without a mnemonic";
        EXPECT_TRUE(seen.insert(letter).second) << "Alt+" << letter << " twice";
    }
}

// Uses EXPECT throughout, so one run lists every gadget that lacks a name or a hint, each traced
// by its own text.
void expectNamedAndHinted(const std::vector<Object*>& gadgets) {
    for (Object* gadget : gadgets) {
        SCOPED_TRACE(tkGadgetText(gadget));
        EXPECT_NE(tkAccessibleName(gadget), "");
        EXPECT_NE(tkHint(gadget), "");
    }
}

TEST_F(KeyboardAccessTest, EveryWindowHasMnemonicsNoTwoAlikeAndEveryControlANameAndAHint) {
    GuiContext& g = gui();
    expectDistinctMnemonics(g.mainWindowObject, "main");
    expectDistinctMnemonics(g.searchWindowObject, "search");
    expectNamedAndHinted({g.viewChooser, g.searchButton, g.prefsButton, g.listGadget, g.gaugeGadget, g.openButton,
                          g.downloadButton, g.readmeButton, g.downloadChangedButton, g.deleteObsoleteButton,
                          g.stopButton, g.searchTextGadget, g.searchRunButton});
    // The status line is read by its name; its words are its text.
    EXPECT_EQ(tkAccessibleName(g.statusGadget), "Status");
    EXPECT_EQ(tkAccessibleName(g.searchTextGadget), "Search Text");

    dosSetAssign("PROGDIR", "/tmp");
    Prefs prefs;
    PrefsWindow prefsWindow;
    openPrefsWindow(prefsWindow, prefs, g.mainWindow);
    // The gadgets below belong to this window, so the test ends here if it did not come up.
    ASSERT_TRUE(prefsWindow.ok);
    expectDistinctMnemonics(prefsWindow.windowObject, "prefs");
    // Save and Cancel are looked up by command id in the window; the four text fields come
    // straight from the record.
    expectNamedAndHinted({prefsWindow.pathGadget, prefsWindow.serverGadget, prefsWindow.caFileGadget, prefsWindow.proxyGadget,
                          tkFindGadgetById(prefsWindow.windowObject, PREFS_SAVE),
                          tkFindGadgetById(prefsWindow.windowObject, PREFS_CANCEL)});
    EXPECT_EQ(tkAccessibleName(prefsWindow.caFileGadget), "Certificate File");
    // TearDown is handed only the fixture's own GuiContext, so this window is closed here, while
    // the main window it was opened with still exists.
    closePrefsWindow(prefsWindow);
}

TEST_F(KeyboardAccessTest, EachStatusHasAMarkOfItsOwnAndARowSaysItsStatusAndSizeInWords) {
    buildExampleTree(*app.tree);
    rebuildEntryList(gui(), *app.tree);
    // One archive for each status. Foo.lha also covers the thousands separator and the KB figure;
    // the smaller sizes are looked for as plain bytes.
    const struct {
        const char* rowStart;
        const char* status;
        ULONG glyph;
        const char* size;
    } cases[] = {
        {"Foo.lha (1000)", "Equal", GLYPH_CHECK, "1,000 bytes (1.0 KB)"},
        {"Bar.lha (800)", "Changed", GLYPH_CYCLE, "800 bytes"},
        {"Baz.lha (50)", "New", GLYPH_PLUS, "50 bytes"},
        {"Old.lha (300)", "Obsolete", GLYPH_CROSS, "300 bytes"},
    };
    // A copy of the rows that must outlive the row pointers taken into it below. It does not
    // follow later rebuilds.
    const std::vector<TkRow> shown = tkListRows(gui().listGadget);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Found by the start of its text, name and size together, and left null if no row matches.
        const TkRow* row = nullptr;
        for (const TkRow& candidate : shown)
            if (candidate.text.rfind(c.rowStart, 0) == 0) row = &candidate;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->glyph, c.glyph);
        // With position 0, rfind can match only at the very start, so the hint has to open with
        // the status word and a colon, as in "Equal:".
        EXPECT_EQ(row->hint.rfind(std::string(c.status) + ":", 0), 0u) << row->hint;
        EXPECT_NE(row->hint.find(c.size), std::string::npos) << row->hint;
        // The spoken text is the row's visible text first and the status after it, set off by a
        // full stop, as in ". Changed:".
        const std::string spoken = tkRowAccessibleText(gui().listGadget, row->node);
        EXPECT_EQ(spoken.rfind(row->text, 0), 0u) << spoken;
        EXPECT_NE(spoken.find(std::string(". ") + c.status + ":"), std::string::npos) << spoken;
    }
    // A directory's row has neither mark nor hint; before a comparison no archive has a status mark.
    EXPECT_EQ(shown.front().text, "game");
    // In the example tree game is itself Obsolete, so this shows that a directory's status gives
    // its row no mark.
    EXPECT_EQ(shown.front().glyph, GLYPH_NONE);
    EXPECT_EQ(shown.front().hint, "");
    // The tree keeps its statuses and only the flag changes. The rows are then rebuilt and read
    // afresh, because shown still holds the earlier ones.
    app.treeCompared = false;
    rebuildEntryList(gui(), *app.tree);
    for (const TkRow& row : tkListRows(gui().listGadget)) {
        EXPECT_EQ(row.glyph, GLYPH_NONE) << row.text;
        // A colon follows the status word in a compared row's hint, so a hint without one names no
        // status.
        EXPECT_EQ(row.hint.find(':'), std::string::npos) << row.hint;
    }
}

TEST_F(KeyboardAccessTest, OpenDownloadAndReadmeAreUsableExactlyWhileAnArchiveIsSelected) {
    buildExampleTree(*app.tree);
    rebuildEntryList(gui(), *app.tree);
    // createGui leaves these buttons disabled, so the controls have to be set idle before the
    // selection can decide anything.
    setControlsIdle(gui());
    auto rowNamed = [&](const std::string& start) {
        for (const TkRow& row : tkListRows(gui().listGadget))
            if (row.text.rfind(start, 0) == 0) return row.node;
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return static_cast<Node*>(nullptr);
    };
    // The order matters, since each selection replaces the one before: the directory after Foo.lha
    // must switch the commands off again, and Baz.lha must switch them back on.
    const struct {
        const char* name;
        const char* row;  // null: none selected
        bool usable;
    } cases[] = {
        {"nothing", nullptr, false}, {"a directory", "puzzle", false}, {"an archive", "Foo.lha", true},
        {"a directory after an archive", "game", false}, {"a New archive", "Baz.lha", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.row) {
            ASSERT_TRUE(tkSelectRow(gui().listGadget, rowNamed(c.row)));
            // The selection reaches the controls through the window's event poll, so the checks
            // wait until the poll has returned 1.
            while (pollMainWindow(gui()) != 1) {
            }
        }
        for (Object* button : {gui().openButton, gui().downloadButton, gui().readmeButton})
            EXPECT_EQ(tkIsDisabled(button), !c.usable) << tkGadgetText(button);
        // The menu items must agree with the buttons in every case, as both lead to the same
        // commands.
        for (const char* item : {"Commands/Open", "Commands/Download", "Commands/Readme"})
            EXPECT_EQ(tkMenuItemEnabled(gui().mainWindowObject, item), c.usable) << item;
        EXPECT_FALSE(tkIsDisabled(gui().downloadChangedButton)) << "the commands on the whole mirror stay";
    }
    // Busy, none of them; idle again, as the selection says; a rebuild keeps them with the selection.
    setControlsBusy(gui());
    // Baz.lha is still selected from the last case, so it is the busy state alone that disables
    // the button here.
    EXPECT_TRUE(tkIsDisabled(gui().openButton));
    setControlsIdle(gui());
    EXPECT_FALSE(tkIsDisabled(gui().openButton));
    rebuildEntryList(gui(), *app.tree);
    EXPECT_FALSE(tkIsDisabled(gui().openButton));
    clearEntryRows(gui());
    // The controls are still idle, but with the rows gone no archive is selected.
    EXPECT_TRUE(tkIsDisabled(gui().openButton));
    EXPECT_EQ(tkMenuItemEnabled(gui().mainWindowObject, "Commands/Open"), false);
}

}  // namespace
