// The mirror refresh against a repository server on 127.0.0.1: each outcome and what it leaves.
#include <gtest/gtest.h>

#include <ostream>

#include "app/refresh_mirror.h"
#include "refresh_app_fixture.h"
#include "ui/entry_list.h"
#include "ui/search.h"

namespace {

using RefreshTest = CommandsTest;

struct IndexAnswerCase {
    const char* name;
    int status;            // the server's answer to the index request
    const char* body;
    LONG result;
    const char* statusLine;  // how the status line begins
    bool compared;
    size_t rowCount;       // rows of the view All afterwards
    const char* console;   // what the index download wrote
    EntryStatus foo;       // of game/puzzle/Foo.lha, on disk with the index's size
    const char* mediaType = "";
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const IndexAnswerCase& testCase, std::ostream* out) { *out << testCase.name; }

const IndexAnswerCase INDEX_ANSWER_CASES[] = {
    {"complete", 200, EXAMPLE_INDEX, 1, "Equal: 1, Obsolete: 1, New: 1, Changed: 1", true, 8, "", EntryStatus::Equal},
    {"download_failed", 404, nullptr, 0, "Mirror not compared: Not found on the server", false, 5, "Not found\n", EntryStatus::Obsolete},
    {"empty_index", 200, "", 0, "Mirror not compared: The server's answer is not an index: it is empty", false, 5,
     "The server's answer is not an index\n", EntryStatus::Obsolete},
    {"web_page", 200, EXAMPLE_INDEX, 0, "Mirror not compared: The server's answer is not an index: it is a web page",
     false, 5, "The server's answer is not an index\n", EntryStatus::Obsolete, "text/html; charset=utf-8"},
    {"comments_only", 200, "; nothing listed\n\n", 0,
     "Mirror not compared: The server's answer is not an index: it lists no archive", false, 5,
     "The server's answer is not an index\n", EntryStatus::Obsolete},
    {"no_well_formed_line", 200, "Please log in\nuser: x\n", 0,
     "Mirror not compared: The server's answer is not an index: it lists no archive", false, 5,
     "The server's answer is not an index\n", EntryStatus::Obsolete},
    {"login_page_as_text", 200, "<html>\n<p>Please log in</p>\n</html>\n", 0,
     "Mirror not compared: The server's answer is not an index: it is a web page", false, 5,
     "The server's answer is not an index\n", EntryStatus::Obsolete},
    {"cut_off", 200, "game/puzzle Foo.lha 1000 : Find the foo\ngame/puzzle Bar.lha 80", 0,
     "Mirror not compared: The server's answer is not an index: it ends inside a line", false, 5,
     "The server's answer is not an index\n", EntryStatus::Obsolete},
};

class RefreshOutcomeTest : public CommandsTest, public ::testing::WithParamInterface<IndexAnswerCase> {};

TEST_P(RefreshOutcomeTest, LeavesTreeListAndStatusAsDocumented) {
    const IndexAnswerCase& c = GetParam();
    layOutExample();
    // A complete refresh first, so that rows exist which the second refresh must not leave behind.
    ASSERT_EQ(refreshMirror(app), 1);
    ASSERT_EQ(rows().size(), 8u);
    // Without an index saved by an earlier refresh there is nothing to compare with.
    std::filesystem::remove(std::filesystem::path(mirror) / "FULLINDEX.readme");

    if (c.status == 200)
        server.serve("share/FULLINDEX.readme", c.body, c.mediaType);
    else
        server.answerStatus("share/FULLINDEX.readme", c.status);
    dosCaptureConsole(true);
    const LONG result = refreshMirror(app);
    const std::string console = dosTakeConsole();
    dosCaptureConsole(false);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(statusText().rfind(c.statusLine, 0), 0u) << statusText();
    EXPECT_EQ(app.treeCompared, c.compared);
    EXPECT_EQ(rows().size(), c.rowCount);
    // Files that were never compared with an index show no status colour, so none looks Obsolete.
    if (!c.compared) {
        for (const TkRow& row : rows()) EXPECT_EQ(row.pen, -1) << row.text;
    }
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(app.indexFile, nullptr);
    EXPECT_EQ(selectedEntry(*app.gui), nullptr);
    // The scan always ran: the local files are in the tree whatever happened to the index.
    ASSERT_NE(entryAt("game/puzzle/Old.lha"), nullptr);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, c.foo);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RefreshOutcomeTest, ::testing::ValuesIn(INDEX_ANSWER_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RefreshTest, CompleteRefreshWritesTheIndexIntoTheMirrorAndMergesIt) {
    layOutExample();
    ASSERT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(server.requestedPaths(), std::vector<std::string>{"share/FULLINDEX.readme"});
    EXPECT_TRUE(mirrorHas("FULLINDEX.readme"));
    EXPECT_EQ(std::string(app.indexText.begin(), app.indexText.end()), EXAMPLE_INDEX);
    EXPECT_EQ(entryAt("game/puzzle/Bar.lha")->status, EntryStatus::Changed);
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::New);
    // The index file itself is never an entry of the tree.
    EXPECT_EQ(findEntry(*app.tree, "FULLINDEX.readme"), nullptr);
}

TEST_F(RefreshTest, SecondRefreshGivesTheSameCountsAndReplacesTheIndexText) {
    layOutExample();
    ASSERT_EQ(refreshMirror(app), 1);
    const std::vector<TkRow> first = rows();
    ASSERT_EQ(refreshMirror(app), 1);
    const std::vector<TkRow> second = rows();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].text, second[i].text);
        EXPECT_EQ(first[i].pen, second[i].pen);
    }
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
}

TEST_F(RefreshTest, MissingMirrorDirectoryLeavesAnEmptyTreeAndNoIndex) {
    server.serve("share/FULLINDEX.readme", EXAMPLE_INDEX);
    app.prefs->mirrorPath = mirror + "/not-there/";
    dosCaptureConsole(true);
    EXPECT_EQ(refreshMirror(app), 0);
    EXPECT_EQ(dosTakeConsole(), "Could not open file\n");
    dosCaptureConsole(false);
    EXPECT_EQ(app.tree->first, nullptr);
    EXPECT_FALSE(app.treeCompared);
    EXPECT_EQ(statusText().rfind("Mirror not compared: ", 0), 0u) << statusText();
}

TEST_F(RefreshTest, WithoutAMirrorPathNothingIsScannedOrFetched) {
    server.serve("share/FULLINDEX.readme", EXAMPLE_INDEX);
    ASSERT_EQ(refreshMirror(app), 1);
    app.prefs->mirrorPath.reset();
    EXPECT_EQ(refreshMirror(app), 0);
    EXPECT_EQ(app.tree->first, nullptr) << "an empty mirror path is the current directory, never the mirror";
    EXPECT_FALSE(app.treeCompared);
    EXPECT_EQ(statusText(), "Mirror not compared: no mirror directory is set");
}

TEST_F(RefreshTest, ARefreshKeepsTheBranchesThatWereOpen) {
    layOutExample();
    ASSERT_EQ(refreshMirror(app), 1);
    setControlsIdle(*app.gui);
    ASSERT_TRUE(select("Baz.lha"));
    ASSERT_EQ(refreshMirror(app), 1);
    std::vector<std::string> visible;
    for (const TkRow& row : rows())
        if (row.visible) visible.push_back(row.text);
    EXPECT_EQ(visible, (std::vector<std::string>{"game", "util", "arc", "Baz.lha (50)"}));
}

TEST_F(RefreshTest, UnderSearchResultsTheEmptiedSearchListIsAttachedAgain) {
    layOutExample();
    ASSERT_EQ(refreshMirror(app), 1);
    setControlsIdle(*app.gui);
    openSearchWindow(*app.gui);
    ASSERT_TRUE(tkTypeText(app.gui->searchTextGadget, "foo"));
    runSearch(*app.gui, *app.tree);
    ASSERT_EQ(tkGadgetText(app.gui->viewChooser), "Search Results");
    ASSERT_FALSE(rows().empty());
    // The scan releases the entries behind these results, so their rows must go with them.
    ASSERT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(tkAttachedList(app.gui->listGadget), app.gui->searchList.get());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
}

}  // namespace
