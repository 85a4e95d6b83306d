// The entry list under every view on the worked example tree, the counts, the selection and the rows' lifetime.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "example_tree.h"
#include "gui_fixture.h"
#include "ui/entry_list.h"
#include "ui/window_events.h"

namespace {

// Each test starts on a freshly built example tree, changes the view through the chooser or the
// entries directly, then reads back what the list gadget shows.
class EntryListTest : public GuiTest {
protected:
    // Fills the RepoDir that app.tree already points at, so that pointer must be non-null once the
    // base set-up has run.
    void SetUp() override {
        GuiTest::SetUp();
        buildExampleTree(*app.tree);
    }
    // The chooser has to be set first: rebuildEntryList gets no view argument, so the view reaches
    // it through the GUI state.
    void showView(ULONG view) {
        SetGadgetAttrs(gui().viewChooser, gui().mainWindow, nullptr, {{CHOOSER_Selected, view}});
        rebuildEntryList(gui(), *app.tree);
    }
    // Moves the real selection as a side effect. A null row, such as a failed rowOf lookup, comes
    // back as nullptr, so callers can chain the two and assert once.
    RepoEntry* selectedEntryAfter(Node* row) {
        if (!row || !tkSelectRow(gui().listGadget, row)) return nullptr;
        return selectedEntry(gui());
    }
    // Compares the bare row text, without the level and status that rows() puts in front. The node
    // belongs to the current build, so look it up again after a rebuild instead of keeping it.
    Node* rowOf(const std::string& text) {
        for (const TkRow& row : tkListRows(gui().listGadget))
            if (row.text == text) return row.node;
        return nullptr;
    }
};

// Each expected string is level, status, then text: "3 changed Bar.lha (800)..." is a changed
// archive at depth 3, and "-" stands where a row carries no status, as on directories.
struct ViewCase {
    ULONG view;
    std::vector<std::string> rows;
};

// One archive of each status. The text is the same under the filtered views because the counts
// cover the tree, not the rows shown.
const char* const exampleCounts = "Equal: 1, Obsolete: 1, New: 1, Changed: 1";

TEST_F(EntryListTest, EveryViewShowsItsArchivesAndCountsTheWholeTree) {
    // A directory appears where an archive below it passes the filter. VIEW_DOWNLOADED drops the
    // new Baz.lha, and util and arc go with it; VIEW_NEW_CHANGED joins the rows of the two single
    // views. Rows in closed branches are listed too.
    const ViewCase cases[] = {
        {VIEW_ALL,
         {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game", "3 equal Foo.lha (1000):   Find the foo",
          "3 obsolete Old.lha (300)", "1 - util", "2 - arc", "3 new Baz.lha (50)"}},
        {VIEW_DOWNLOADED,
         {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game", "3 equal Foo.lha (1000):   Find the foo",
          "3 obsolete Old.lha (300)"}},
        {VIEW_NEW, {"1 - util", "2 - arc", "3 new Baz.lha (50)"}},
        {VIEW_CHANGED, {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game"}},
        {VIEW_NEW_CHANGED,
         {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game", "1 - util", "2 - arc",
          "3 new Baz.lha (50)"}},
        {VIEW_OBSOLETE, {"1 - game", "2 - puzzle", "3 obsolete Old.lha (300)"}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.view);
        // Every case expects the same counts, so without this reset a rebuild that wrote no status
        // would pass on the text left by the case before.
        setStatusText(gui(), "before");
        showView(c.view);
        EXPECT_EQ(gui().viewFilter, c.view);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(statusText(), exampleCounts);
        EXPECT_EQ(tkAttachedList(gui().listGadget), gui().mainList.get());
    }
}

TEST_F(EntryListTest, TheFirstBuildIsClosedAndARebuildKeepsTheBranchesThatWereOpen) {
    showView(VIEW_ALL);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game", "util"}));
    // Selecting a hidden row opens the directories above it. Here util and arc open while game
    // stays closed, so puzzle and its archives remain hidden.
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Baz.lha (50)")));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game", "util", "arc", "Baz.lha (50)"}));
    showView(VIEW_ALL);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game", "util", "arc", "Baz.lha (50)"}));
    // Another view keeps them too, where its rows have the directory; so does the way back.
    showView(VIEW_CHANGED);
    // game was never opened, so Bar.lha stays hidden. util has no row in this view, yet its open
    // state must outlive it for the check that follows.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game"}));
    showView(VIEW_ALL);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game", "util", "arc", "Baz.lha (50)"}));
}

TEST_F(EntryListTest, TheSelectedEntryStaysSelectedWhereverItHasARow) {
    showView(VIEW_ALL);
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Foo.lha (1000):   Find the foo")));
    showView(VIEW_DOWNLOADED);
    ASSERT_NE(selectedEntry(gui()), nullptr);
    EXPECT_EQ(entryPath(*selectedEntry(gui())), "game/puzzle/Foo.lha");
    // A view without its row selects nothing, and the way back selects it again.
    showView(VIEW_NEW);
    EXPECT_EQ(selectedEntry(gui()), nullptr);
    showView(VIEW_ALL);
    ASSERT_NE(selectedEntry(gui()), nullptr);
    EXPECT_EQ(entryPath(*selectedEntry(gui())), "game/puzzle/Foo.lha");
    // The release of every entry keeps it too: it is the new tree's entry of that path.
    clearEntryRows(gui());
    // Replacing the tree drops the entries the old rows stood for, which is why clearEntryRows
    // comes first. Selection can then carry over by path but not by pointer.
    app.tree = std::make_unique<RepoDir>();
    buildExampleTree(*app.tree);
    showView(VIEW_ALL);
    ASSERT_NE(selectedEntry(gui()), nullptr);
    EXPECT_EQ(entryPath(*selectedEntry(gui())), "game/puzzle/Foo.lha");
    // Index 3 is Foo.lha, after game, puzzle and Bar.lha. Being visible means that both
    // directories above it were opened again.
    EXPECT_TRUE(tkListRows(gui().listGadget)[3].visible);
}

TEST_F(EntryListTest, OpenBranchesSurviveTheReleaseOfEveryEntryAndGoWithTheirDirectories) {
    showView(VIEW_ALL);
    // The two selections open both branches, game/puzzle and util/arc; selecting in the second
    // does not close the first.
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Old.lha (300)")));
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Baz.lha (50)")));
    // A refresh releases every entry, then builds the tree again; util/arc is gone from it.
    clearEntryRows(gui());
    app.tree = std::make_unique<RepoDir>();
    buildExampleTree(*app.tree);
    removeEntry(findEntry(*app.tree, "util"));
    // The insert creates util and util/other on the way to the file, so util returns as a new
    // entry under its old path.
    insertEntry(*app.tree, "util/other/New.lha", 1, EntryStatus::New, EntryKind::File);
    showView(VIEW_ALL);
    // util is open again because its path was open before. other was never open, so it starts
    // closed and New.lha is not among the visible rows.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"game", "puzzle", "Bar.lha (800):   Bar game",
                                                       "Foo.lha (1000):   Find the foo", "Old.lha (300)", "util",
                                                       "other"}));
}

TEST_F(EntryListTest, SearchResultsViewLeavesMainRowsCountsAndStatusAlone) {
    showView(VIEW_ALL);
    setStatusText(gui(), "Downloading index...");
    showView(VIEW_SEARCH_RESULTS);
    EXPECT_EQ(gui().viewFilter, VIEW_SEARCH_RESULTS);
    EXPECT_EQ(tkAttachedList(gui().listGadget), gui().searchList.get());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(statusText(), "Downloading index...");
    // The counts still hold the result of the VIEW_ALL build, as this view does not recount.
    EXPECT_EQ(gui().counts.equal, 1);
    // The main list is out of view and its entries may be released before the next pick.
    EXPECT_TRUE(IsListEmpty(gui().mainList.get()));

    showView(VIEW_NEW);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1 - util", "2 - arc", "3 new Baz.lha (50)"}));
    EXPECT_EQ(statusText(), exampleCounts);
}

TEST_F(EntryListTest, ReadmesAndDirectoriesWithoutArchivesGetNoRow) {
    // docs holds nothing but notes.readme, which gets no row and is not counted, so docs gets no
    // row either.
    RepoDir* docs = createDir(*app.tree, "docs", EntryStatus::Obsolete);
    insertEntry(*docs, "notes.readme", 10, EntryStatus::Obsolete, EntryKind::File);
    createDir(*app.tree, "empty", EntryStatus::Obsolete);
    insertEntry(*app.tree, "readme.txt", 7, EntryStatus::Obsolete, EntryKind::File);
    insertEntry(*app.tree, "NOTES.README", 7, EntryStatus::Obsolete, EntryKind::File);
    showView(VIEW_OBSOLETE);
    // NOTES.README was inserted last but sorts before readme.txt, and both follow the directory.
    // With Old.lha they make the three obsolete entries counted below.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1 - game", "2 - puzzle", "3 obsolete Old.lha (300)",
                                                "1 obsolete NOTES.README (7)", "1 obsolete readme.txt (7)"}));
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 3, New: 1, Changed: 1");
}

TEST_F(EntryListTest, SelectedEntryIsTheEntryBehindTheSelectedRow) {
    showView(VIEW_ALL);
    EXPECT_EQ(selectedEntry(gui()), nullptr);
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Foo.lha (1000):   Find the foo")));
    RepoEntry* entry = selectedEntry(gui());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entryPath(*entry), "game/puzzle/Foo.lha");
    // Directory rows have an entry behind them too, so callers of selectedEntry must check its
    // kind before treating it as an archive.
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("puzzle")));
    ASSERT_NE(selectedEntry(gui()), nullptr);
    EXPECT_EQ(selectedEntry(gui())->kind, EntryKind::Directory);
}

TEST_F(EntryListTest, RefreshedRowTakesThePenOfItsNewStatusAndStaysSelected) {
    showView(VIEW_ALL);
    ASSERT_TRUE(tkSelectRow(gui().listGadget, rowOf("Baz.lha (50)")));
    // Changing the entry does not touch its row; refreshEntryRows carries the new status over.
    selectedEntry(gui())->status = EntryStatus::Equal;
    setStatusText(gui(), "Downloading: util/arc/Baz.lha");
    refreshEntryRows(gui(), *selectedEntry(gui()));
    EXPECT_EQ(rows().back(), "3 equal Baz.lha (50)");
    EXPECT_TRUE(tkListRows(gui().listGadget).back().selected);
    EXPECT_TRUE(tkListRows(gui().listGadget).back().visible);
    // Unlike a rebuild, refreshing one entry leaves the status text alone, so a progress message
    // stays up.
    EXPECT_EQ(statusText(), "Downloading: util/arc/Baz.lha");
}

TEST_F(EntryListTest, AnUncomparedTreeShowsItsLocalFilesWithoutStatusAndSaysWhy) {
    app.treeCompared = false;
    app.notComparedReason = "The server sent no index";
    // Without a comparison the entries' stored statuses are ignored: Baz.lha, new in the tree,
    // shows "-" and appears under VIEW_DOWNLOADED as well. The views that pick by status come out
    // empty.
    const ViewCase cases[] = {
        {VIEW_ALL,
         {"1 - game", "2 - puzzle", "3 - Bar.lha (800):   Bar game", "3 - Foo.lha (1000):   Find the foo",
          "3 - Old.lha (300)", "1 - util", "2 - arc", "3 - Baz.lha (50)"}},
        {VIEW_DOWNLOADED,
         {"1 - game", "2 - puzzle", "3 - Bar.lha (800):   Bar game", "3 - Foo.lha (1000):   Find the foo",
          "3 - Old.lha (300)", "1 - util", "2 - arc", "3 - Baz.lha (50)"}},
        {VIEW_NEW, {}},
        {VIEW_CHANGED, {}},
        {VIEW_NEW_CHANGED, {}},
        {VIEW_OBSOLETE, {}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.view);
        showView(c.view);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(statusText(), "Mirror not compared: The server sent no index");
    }
}

TEST_F(EntryListTest, AnEntrysRowsTakeItsNewStatusAndSizeInBothLists) {
    showView(VIEW_ALL);
    RepoEntry* baz = selectedEntryAfter(rowOf("Baz.lha (50)"));
    ASSERT_NE(baz, nullptr);
    std::string text;
    // Puts a second row for the same entry in the search list, at level 1, so that one refresh has
    // two rows to update.
    AddTail(gui().searchList.get(), makeArchiveRow(gui(), *baz, 1, text));
    baz->status = EntryStatus::Changed;
    // This is 2^32 + 100, so a size cut to 32 bits would show as 100.
    baz->size = 4294967396LL;
    refreshEntryRows(gui(), *baz);
    EXPECT_EQ(rows().back(), "3 changed Baz.lha (4294967396)");
    showView(VIEW_SEARCH_RESULTS);
    EXPECT_EQ(rows(), std::vector<std::string>{"1 changed Baz.lha (4294967396)"});
}

TEST_F(EntryListTest, AnEntrysRowsAreFoundAgainAfterEveryRebuild) {
    showView(VIEW_ALL);
    RepoEntry* baz = selectedEntryAfter(rowOf("Baz.lha (50)"));
    ASSERT_NE(baz, nullptr);
    refreshEntryRows(gui(), *baz);
    // The rebuilds free the rows the first refresh found; the next refreshes must find the new ones.
    for (ULONG view : {VIEW_NEW, VIEW_ALL}) {
        SCOPED_TRACE(view);
        // baz belongs to the tree, so the pointer stays valid while the rows are replaced. It is
        // the last row in both views and reads 51 on the first pass and 52 on the second.
        showView(view);
        baz->size += 1;
        refreshEntryRows(gui(), *baz);
        EXPECT_EQ(rows().back(), "3 new Baz.lha (" + std::to_string(baz->size) + ")");
    }
}

TEST_F(EntryListTest, ARebuildUnderSearchResultsGivesEveryResultItsEntrysColour) {
    showView(VIEW_ALL);
    RepoEntry* bar = selectedEntryAfter(rowOf("Bar.lha (800):   Bar game"));
    ASSERT_NE(bar, nullptr);
    std::string text;
    AddTail(gui().searchList.get(), makeArchiveRow(gui(), *bar, 1, text));
    showView(VIEW_SEARCH_RESULTS);
    ASSERT_EQ(rows(), std::vector<std::string>{"1 changed Bar.lha (800):   Bar game"});
    bar->status = EntryStatus::Equal;
    // No refreshEntryRows call here: the rebuild itself must bring the existing result rows up to
    // date, without adding or dropping any.
    rebuildEntryList(gui(), *app.tree);
    EXPECT_EQ(rows(), std::vector<std::string>{"1 equal Bar.lha (800):   Bar game"});
}

TEST_F(EntryListTest, ClearedRowsLeaveNothingAttached) {
    showView(VIEW_ALL);
    std::string text;
    // Takes the first entry two directories down, which relies on the example tree starting with a
    // directory that itself starts with one.
    Node* searchRow = makeArchiveRow(gui(), *app.tree->first->subDir->first->subDir->first, 1, text);
    AddTail(gui().searchList.get(), searchRow);
    clearEntryRows(gui());
    EXPECT_EQ(tkAttachedList(gui().listGadget), nullptr);
    EXPECT_TRUE(IsListEmpty(gui().mainList.get()));
    // Search rows stand for tree entries as well, so they have to go before the tree is replaced
    // below.
    EXPECT_TRUE(IsListEmpty(gui().searchList.get()));
    app.tree = std::make_unique<RepoDir>();
    showView(VIEW_ALL);
    EXPECT_TRUE(rows().empty());
    // An empty tree still writes its counts, as zeros.
    EXPECT_EQ(statusText(), "Equal: 0, Obsolete: 0, New: 0, Changed: 0");
}

TEST(ArchiveTextTest, FormatsNameSizeAndDescription) {
    struct TextCase {
        const char* name;
        LONG size;
        std::optional<std::string> description;
        const char* text;
    };
    // A description follows a colon and two spaces, with its own leading space kept, so " Find the
    // foo" ends up three spaces away and "plain" two. Without a description the colon is left out.
    // Negative sizes, "_" and "&" pass through unchanged.
    const TextCase cases[] = {
        {"Foo.lha", 1000, " Find the foo", "Foo.lha (1000):   Find the foo"},
        {"Bar.lha", 12, "plain", "Bar.lha (12):  plain"},
        {"Old.lha", 300, std::nullopt, "Old.lha (300)"},
        {"Neg.lha", -5, std::nullopt, "Neg.lha (-5)"},
        {"my_file&co.lha", 0, "a_b", "my_file&co.lha (0):  a_b"},
    };
    // Shared by all the cases, so formatArchiveText must replace the old contents; appending would
    // fail from the second case on.
    std::string text;
    for (const TextCase& c : cases) {
        RepoEntry entry;
        entry.name = c.name;
        entry.size = c.size;
        entry.description = c.description;
        formatArchiveText(entry, text);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
