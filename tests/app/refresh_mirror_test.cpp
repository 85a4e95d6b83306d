// The mirror refresh against a repository server on 127.0.0.1: each outcome and what it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "app/entry_commands.h"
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
    {"download_failed", 404, nullptr, 0, "Mirror not compared: Not found on the server", false, 5,
     "FULLINDEX.readme: Not found\n", EntryStatus::Obsolete},
    {"empty_index", 200, "", 0, "Mirror not compared: The server's answer is not an index: it is empty", false, 5,
     "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete},
    {"web_page", 200, EXAMPLE_INDEX, 0, "Mirror not compared: The server's answer is not an index: it is a web page",
     false, 5, "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete, "text/html; charset=utf-8"},
    {"comments_only", 200, "; nothing listed\n\n", 0,
     "Mirror not compared: The server's answer is not an index: it lists no archive", false, 5,
     "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete},
    {"no_well_formed_line", 200, "Please log in\nuser: x\n", 0,
     "Mirror not compared: The server's answer is not an index: it lists no archive", false, 5,
     "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete},
    {"login_page_as_text", 200, "<html>\n<p>Please log in</p>\n</html>\n", 0,
     "Mirror not compared: The server's answer is not an index: it is a web page", false, 5,
     "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete},
    {"cut_off", 200, "game/puzzle Foo.lha 1000 : Find the foo\ngame/puzzle Bar.lha 80", 0,
     "Mirror not compared: The server's answer is not an index: it ends inside a line", false, 5,
     "FULLINDEX.readme: The server's answer is not an index\n", EntryStatus::Obsolete},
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
    EXPECT_EQ(selectedEntry(windows), nullptr);
    // The scan always ran: the local files are in the tree whatever happened to the index.
    ASSERT_NE(entryAt("game/puzzle/Old.lha"), nullptr);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, c.foo);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RefreshOutcomeTest, ::testing::ValuesIn(INDEX_ANSWER_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Something other than an index, or no answer at all, after a refresh that saved a good one.
struct SavedIndexCase {
    const char* name;
    int status;          // 0: no server answers at all
    std::string body;
    const char* mediaType;
    const char* coding;  // the Content-Encoding sent with the body as it is
    const char* reason;  // how the status line ends
};

void PrintTo(const SavedIndexCase& testCase, std::ostream* out) { *out << testCase.name; }

const SavedIndexCase SAVED_INDEX_CASES[] = {
    {"empty", 200, "", "", "", "the server's answer is not an index: it is empty"},
    {"login_page_as_text", 200, "<!DOCTYPE html>\n<form>Please log in</form>\n", "text/plain", "",
     "the server's answer is not an index: it is a web page"},
    {"login_page_as_html", 200, "Please log in\n", "text/html", "", "the server's answer is not an index: it is a web page"},
    {"no_data_line", 200, "; the repository moved\nsee there\n", "", "", "the server's answer is not an index: it lists no archive"},
    {"cut_off", 200, "game/puzzle Foo.lha 1000 : Find the foo\ngame/puzzle Bar.lh", "", "",
     "the server's answer is not an index: it ends inside a line"},
    {"broken_gzip", 200, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03not deflate at all", 28), "", "gzip",
     "the answer from {server} was cut off or malformed"},
    {"server_error", 503, "", "", "", "the server answered 503"},
    {"no_server", 0, "", "", "", "the server could not be reached"},
};

class SavedIndexTest : public CommandsTest, public ::testing::WithParamInterface<SavedIndexCase> {};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "29 Dec 2026, 14:02" of the file's modification time, in the local time zone.
std::string modifiedText(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "no file";
    std::tm local{};
    localtime_r(&status.st_mtime, &local);
    char rest[32];
    std::strftime(rest, sizeof rest, " %b %Y, %H:%M", &local);
    return std::to_string(local.tm_mday) + rest;
}

TEST_P(SavedIndexTest, TheSavedIndexStaysIsComparedWithAndDeletesNothing) {
    const SavedIndexCase& c = GetParam();
    layOutExample();
    ASSERT_EQ(refreshMirror(app), 1);
    const std::string savedPath = mirror + "/FULLINDEX.readme";
    ASSERT_EQ(fileText(savedPath), EXAMPLE_INDEX);
    const std::string savedWhen = modifiedText(savedPath);

    if (c.status == 200) {
        server.serve("share/FULLINDEX.readme", c.body, c.mediaType);
        server.codeAs("share/FULLINDEX.readme", c.coding);
    } else if (c.status != 0) {
        server.answerStatus("share/FULLINDEX.readme", c.status);
    } else {
        app.prefs->server = "127.0.0.1:1";
    }
    dosCaptureConsole(true);
    EXPECT_EQ(refreshMirror(app), 0);
    const std::string console = dosTakeConsole();
    dosCaptureConsole(false);

    std::string reason = c.reason;
    if (const size_t at = reason.find("{server}"); at != std::string::npos) reason.replace(at, 8, server.address());
    const std::string said = "Compared with the index of " + savedWhen + ": " + reason;
    EXPECT_EQ(statusText(), said);
    // The console has the transfer's own line, then the same words.
    EXPECT_GT(console.size(), said.size() + 1) << console;
    EXPECT_EQ(console.substr(console.size() - said.size() - 1), said + "\n") << console;
    EXPECT_EQ(fileText(savedPath), EXAMPLE_INDEX);
    EXPECT_FALSE(app.treeCompared);
    EXPECT_TRUE(app.treeComparedWithSaved);
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(entryAt("game/puzzle/Bar.lha")->status, EntryStatus::Changed);
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::New);
    // Every view shows the saved comparison's colours, and the search finds by it.
    EXPECT_EQ(rows().size(), 8u);
    // Another view keeps saying of when the index is.
    SetGadgetAttrs(windows.viewChooser, windows.mainWindow, nullptr, {{CHOOSER_Selected, VIEW_CHANGED}});
    rebuildEntryList(windows, *app.tree);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(statusText(), said);
    SetGadgetAttrs(windows.viewChooser, windows.mainWindow, nullptr, {{CHOOSER_Selected, VIEW_ALL}});
    rebuildEntryList(windows, *app.tree);
    EXPECT_EQ(rowOf("Foo.lha").pen, windows.equalPen);
    EXPECT_EQ(rowOf("Old.lha").pen, windows.obsoletePen);
    openSearchWindow(windows);
    ASSERT_TRUE(tkTypeText(windows.searchTextGadget, "baz"));
    runSearch(windows, *app.tree);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.newPen);

    // An index that may be out of date never makes a file Obsolete enough to delete.
    deleteObsolete(app, *app.tree);
    EXPECT_EQ(statusText(), "Nothing deleted: the index was not fetched now");
    EXPECT_TRUE(mirrorHas("game/puzzle/Old.lha"));
    EXPECT_EQ(fileText(savedPath), EXAMPLE_INDEX);
}

INSTANTIATE_TEST_SUITE_P(Answers, SavedIndexTest, ::testing::ValuesIn(SAVED_INDEX_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RefreshTest, ADryRunRefreshComparesAGoodIndexAndLeavesTheMirrorAsItWas) {
    layOutExample();
    std::ofstream(mirror + "/FULLINDEX.readme", std::ios::binary) << "util/arc Old.lha 1 : an earlier index\n";
    const auto listing = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(mirror))
            files.emplace_back(item.path().string(), item.is_regular_file() ? fileText(item.path().string()) : "");
        std::sort(files.begin(), files.end());
        return files;
    };
    const auto before = listing();
    EXPECT_EQ(refreshMirror(app, false), 1);
    EXPECT_TRUE(app.treeCompared);
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
    EXPECT_EQ(listing(), before);
}

TEST_F(RefreshTest, AnIndexTheServerSaysIsUnchangedIsComparedAsFetchedNow) {
    layOutExample();
    server.tagWithETag("share/FULLINDEX.readme", "\"one\"");
    ASSERT_EQ(refreshMirror(app), 1);
    ASSERT_TRUE(mirrorHas(".FULLINDEX.readme.ravelport-validator"));
    EXPECT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(app.lastTransfer.httpStatus, 304);
    EXPECT_EQ(app.lastTransfer.bytes, 0);
    EXPECT_TRUE(app.treeCompared);
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Equal);
    // Confirmed current, the index makes files Obsolete as one fetched now does.
    deleteObsolete(app, *app.tree);
    EXPECT_FALSE(mirrorHas("game/puzzle/Old.lha"));
    EXPECT_EQ(fileText(mirror + "/FULLINDEX.readme"), EXAMPLE_INDEX);

    // A changed index comes with its new ETag and is fetched whole.
    server.serve("share/FULLINDEX.readme", "game/puzzle Foo.lha 999 : Find the foo\n");
    server.tagWithETag("share/FULLINDEX.readme", "\"two\"");
    EXPECT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(app.lastTransfer.httpStatus, 200);
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Changed);
    EXPECT_EQ(fileText(mirror + "/FULLINDEX.readme"), "game/puzzle Foo.lha 999 : Find the foo\n");
    // The index file and its validators are never entries of the tree.
    EXPECT_EQ(findEntry(*app.tree, "FULLINDEX.readme"), nullptr);
    EXPECT_EQ(findEntry(*app.tree, ".FULLINDEX.readme.ravelport-validator"), nullptr);
}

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
    EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: Could not open file\n");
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
    setControlsIdle(windows);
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
    setControlsIdle(windows);
    openSearchWindow(windows);
    ASSERT_TRUE(tkTypeText(windows.searchTextGadget, "foo"));
    runSearch(windows, *app.tree);
    ASSERT_EQ(tkGadgetText(windows.viewChooser), "Search Results");
    ASSERT_FALSE(rows().empty());
    // The scan releases the entries behind these results, so their rows must go with them.
    ASSERT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(tkAttachedList(windows.listGadget), windows.searchList.get());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
}

}  // namespace
