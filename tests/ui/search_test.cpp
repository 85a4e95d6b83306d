// The search over the worked example tree and a few more archives: matching, shape and display.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "example_tree.h"
#include "gui_fixture.h"
#include "ui/entry_list.h"
#include "ui/search.h"
#include "ui/window_events.h"

namespace {

// Runs searches over a small tree of archives and compares the rows of the list with the expected
// text. SetUp fills the tree and opens the search window, whose text field supplies the pattern;
// search() types into it, calls runSearch and reads the rows back. A table covers matching itself,
// while the later tests follow the effects around it: the view chooser, the status line, the kept
// main list and the selection.
class SearchTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        buildExampleTree(*app.tree);
        // The text sits inside the name here, so a search for foo must not be tied to the start of
        // a name.
        insertEntry(*app.tree, "misc/myfoo.lha", 5, EntryStatus::New, EntryKind::File);
        RepoEntry* loud = insertEntry(*app.tree, "misc/Loud.lha", 7, EntryStatus::Equal, EntryKind::File);
        // The name Loud.lha does not hold foo; this entry can be found only through its
        // description, and only if case is ignored.
        setDescription(*loud, " A BIG FOO inside");
        insertEntry(*app.tree, "misc/\xC3\x84.lha", 9, EntryStatus::New, EntryKind::File);
        // A directory whose name holds the text but nothing below it that matches.
        insertEntry(*app.tree, "foodir/plain.lha", 3, EntryStatus::New, EntryKind::File);
        // Holds foo in its name but is a readme, which the search must pass over; otherwise foodir
        // would appear in the results.
        insertEntry(*app.tree, "foodir/foo_notes.readme", 3, EntryStatus::New, EntryKind::File);
        setControlsIdle(gui());
        openSearchWindow(gui());
    }

    std::vector<std::string> search(const std::string& text) {
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(tkTypeText(gui().searchTextGadget, text));
        runSearch(gui(), *app.tree);
        return rows();
    }
};

// A row starts with its depth. Parent directories are listed only to lead to a match, so foodir is
// missing although its own name holds foo. Defined before the case table, which copies it during
// static initialisation.
const std::vector<std::string> FOO_RESULTS = {
    "1 - game",
    "2 - puzzle",
    "3 equal Foo.lha (1000):   Find the foo",
    "1 - misc",
    "2 equal Loud.lha (7):   A BIG FOO inside",
    "2 new myfoo.lha (5)",
};

struct SearchCase {
    // Becomes part of the gtest test name, which is why it uses only letters and underscores.
    const char* name;
    const char* text;
    std::vector<std::string> results;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SearchCase& testCase, std::ostream* out) { *out << testCase.name; }

// The pattern may match anywhere in a name or description. "f*d" finds Foo.lha through "Find" in
// its description and Loud.lha through "FOO insid", but not myfoo.lha, which has no d after its f.
// "b#?z" is the AmigaDOS form of "b*z". An apostrophe quotes the star, and no entry holds a real
// one. Case is folded for ASCII only, so the bytes C3 A4 do not find C3 84.
const SearchCase SEARCH_CASES[] = {
    {"lower", "foo", FOO_RESULTS},
    {"upper", "FOO", FOO_RESULTS},
    {"mixed", "Foo", FOO_RESULTS},
    {"obsolete_by_name", "old", {"1 - game", "2 - puzzle", "3 obsolete Old.lha (300)"}},
    {"description_only", "bar game", {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game"}},
    {"nothing", "zzz", {}},
    {"readme_names_not_searched", "_lha", {}},
    {"non_ascii_not_folded", "\xC3\xA4", {}},
    {"non_ascii_as_is", "\xC3\x84", {"1 - misc", "2 new \xC3\x84.lha (9)"}},
    {"star_after_text", "ba*", {"1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game", "1 - util", "2 - arc", "3 new Baz.lha (50)"}},
    {"star_between", "f*d", {"1 - game", "2 - puzzle", "3 equal Foo.lha (1000):   Find the foo", "1 - misc", "2 equal Loud.lha (7):   A BIG FOO inside"}},
    {"star_as_amigados_any_run", "b#?z", {"1 - util", "2 - arc", "3 new Baz.lha (50)"}},
    {"quoted_star_is_a_star", "'*", {}},
    {"empty_text_every_archive",
     "",
     {"1 - foodir", "2 new plain.lha (3)", "1 - game", "2 - puzzle", "3 changed Bar.lha (800):   Bar game",
      "3 equal Foo.lha (1000):   Find the foo", "3 obsolete Old.lha (300)", "1 - misc", "2 equal Loud.lha (7):   A BIG FOO inside",
      "2 new myfoo.lha (5)", "2 new \xC3\x84.lha (9)", "1 - util", "2 - arc", "3 new Baz.lha (50)"}},
};

class SearchCaseTest : public SearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCaseTest, FindsTheArchivesWhoseNameOrDescriptionHoldsTheText) {
    EXPECT_EQ(search(GetParam().text), GetParam().results);
}

INSTANTIATE_TEST_SUITE_P(Texts, SearchCaseTest, ::testing::ValuesIn(SEARCH_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(SearchTest, ResultsAreAttachedFullyOpenUnderSearchResultsAndTheMainListIsKept) {
    // Builds the main list first, so there are rows and counts to compare with after the search.
    rebuildEntryList(gui(), *app.tree);
    const std::string counts = statusText();
    const std::vector<std::string> mainRows = rows();

    search("foo");
    EXPECT_EQ(tkAttachedList(gui().listGadget), gui().searchList.get());
    EXPECT_EQ(tkGadgetText(gui().viewChooser), "Search Results");
    EXPECT_EQ(gui().viewFilter, VIEW_SEARCH_RESULTS);
    // As many visible rows as results means that no parent directory is folded shut.
    EXPECT_EQ(visibleRows().size(), FOO_RESULTS.size());
    EXPECT_EQ(statusText(), counts);

    // The pick only changes the chooser; the rebuild after it is what brings the main list back.
    ASSERT_TRUE(tkPickChooser(gui().viewChooser, VIEW_ALL));
    rebuildEntryList(gui(), *app.tree);
    EXPECT_EQ(rows(), mainRows);
}

TEST_F(SearchTest, SearchingAgainUnderSearchResultsReplacesTheResults) {
    search("foo");
    // Nothing of the foo results may remain, so the list is replaced and not added to.
    EXPECT_EQ(search("baz"), (std::vector<std::string>{"1 - util", "2 - arc", "3 new Baz.lha (50)"}));
    EXPECT_EQ(search("zzz"), std::vector<std::string>{});
    EXPECT_EQ(tkGadgetText(gui().viewChooser), "Search Results");
}

TEST_F(SearchTest, ASearchThatFindsNothingSaysSoAndTheNextThatFindsBringsTheCountsBack) {
    rebuildEntryList(gui(), *app.tree);
    const std::string counts = statusText();
    search("zzz");
    EXPECT_EQ(statusText(), "No matches");
    search("baz");
    EXPECT_EQ(statusText(), counts);
}

TEST_F(SearchTest, APatternThePlatformCannotCompileFindsNothing) {
    // The parentheses balance, so this pattern is refused for its depth and not for a missing
    // bracket as the first two are.
    const std::string tooDeep = std::string(200, '(') + "foo" + std::string(200, ')');
    for (const std::string& text : {std::string("(foo"), std::string("[foo"), tooDeep, std::string(4000, 'f'), std::string(4000, '#')}) {
        EXPECT_EQ(search(text), std::vector<std::string>{}) << text.substr(0, 10);
        EXPECT_EQ(tkAttachedList(gui().listGadget), gui().searchList.get());
        EXPECT_EQ(tkGadgetText(gui().viewChooser), "Search Results");
    }
}

TEST_F(SearchTest, ASelectedResultIsTheEntryCommandsTarget) {
    search("baz");
    const std::vector<TkRow> results = tkListRows(gui().listGadget);
    // Rows 0 and 1 are the directories util and arc, row 2 is the archive; the size must be
    // certain before element 2 is read.
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(tkSelectRow(gui().listGadget, results[2].node));
    RepoEntry* entry = selectedEntry(gui());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Baz.lha");
}

}  // namespace
