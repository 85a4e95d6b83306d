// The entry commands on a refreshed mirror: downloads, Stop, Download Changed, Delete Obsolete, Open, Readme.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/entry_commands.h"
#include "app/refresh_mirror.h"
#include "refresh_app_fixture.h"
#include "ui/entry_list.h"
#include "ui/search.h"

namespace {

class EntryCommandsTest : public CommandsTest {
protected:
    void refreshExample() {
        layOutExample();
        ASSERT_EQ(refreshMirror(app), 1);
    }

    // What the server was asked for beyond the index.
    std::vector<std::string> fileRequests() {
        std::vector<std::string> paths = server.requestedPaths();
        std::erase(paths, std::string("share/FULLINDEX.readme"));
        return paths;
    }

    std::string mirrorFileText(const std::string& path) {
        std::ifstream in(std::filesystem::path(mirror) / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

using Command = void (*)(AppContext&);
void runDownload(AppContext& app) { downloadSelected(app); }
void runReadme(AppContext& app) { downloadSelectedReadme(app); }

struct NoTargetCase {
    const char* name;
    const char* row;  // null: nothing selected
    Command command;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NoTargetCase& testCase, std::ostream* out) { *out << testCase.name; }

const NoTargetCase NO_TARGET_CASES[] = {
    {"download_nothing_selected", nullptr, runDownload},
    {"download_directory", "puzzle", runDownload},
    {"readme_nothing_selected", nullptr, runReadme},
    {"readme_directory", "game", runReadme},
    {"open_nothing_selected", nullptr, openSelected},
    {"open_directory", "util", openSelected},
    {"show_readme_directory", "arc", showSelectedReadme},
};

class NoTargetTest : public EntryCommandsTest, public ::testing::WithParamInterface<NoTargetCase> {};

TEST_P(NoTargetTest, FetchesNothingRunsNothingAndKeepsTheStatusLine) {
    refreshExample();
    if (GetParam().row) {
        ASSERT_TRUE(select(GetParam().row));
    }
    const std::string before = statusText();
    dosRecordCommands();
    GetParam().command(app);
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_TRUE(dosRecordedCommands().empty());
    EXPECT_EQ(statusText(), before);
}

INSTANTIATE_TEST_SUITE_P(Selections, NoTargetTest, ::testing::ValuesIn(NO_TARGET_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(EntryCommandsTest, DownloadOfAnEqualEntryFetchesItAgain) {
    refreshExample();
    server.serve("share/game/puzzle/Foo.lha", std::string(1000, 'y'));
    ASSERT_TRUE(select("Foo.lha"));
    setControlsBusy(*app.gui);
    EXPECT_EQ(downloadSelected(app), 0);
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"share/game/puzzle/Foo.lha"});
    EXPECT_EQ(mirrorFileText("game/puzzle/Foo.lha"), std::string(1000, 'y'));
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(statusText(), "Downloading: game/puzzle/Foo.lha");
    EXPECT_EQ(app.sizeHint, 1000);
}

TEST_F(EntryCommandsTest, CompletedDownloadOfANewEntryTurnsItEqualAndRecoloursItsRow) {
    refreshExample();
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    ASSERT_TRUE(select("Baz.lha"));
    ASSERT_EQ(rowOf("Baz.lha").pen, app.gui->newPen);
    setControlsBusy(*app.gui);
    EXPECT_EQ(downloadSelected(app), 0);
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(rowOf("Baz.lha").pen, app.gui->equalPen);
    EXPECT_EQ(mirrorFileText("util/arc/Baz.lha"), std::string(50, 'b'));
    // The counts are those of the last rebuild until the next one.
    EXPECT_EQ(app.gui->newCount, 1);
}

TEST_F(EntryCommandsTest, EachTransferExpectsTheEntrysSizeOrAThousandWhenThereIsNone) {
    writeMirrorFile("game/Zero.lha", 5);
    server.serve("share/FULLINDEX.readme", "game Small.lha 50 : small\ngame Zero.lha 0 : empty\n");
    server.serve("share/game/Small.lha", std::string(50, 's'));
    server.serve("share/game/Small_lha.readme", "readme");
    server.serve("share/game/Zero.lha", "");
    ASSERT_EQ(refreshMirror(app), 1);
    setControlsIdle(*app.gui);
    struct SizeHintCase {
        const char* name;
        const char* row;  // null: Download Changed, which fetches Zero.lha only
        BYTE (*command)(AppContext&);
        LONG sizeHint;
    };
    const SizeHintCase cases[] = {
        {"changed file of size 0", nullptr, nullptr, 1000},
        {"file with a size", "Small.lha", downloadSelected, 50},
        {"file of size 0", "Zero.lha", downloadSelected, 1000},
        {"readme", "Small.lha", downloadSelectedReadme, 1000},
    };
    for (const SizeHintCase& c : cases) {
        SCOPED_TRACE(c.name);
        app.sizeHint = 0;
        setControlsIdle(*app.gui);
        if (c.row) {
            ASSERT_TRUE(select(c.row));
        }
        setControlsBusy(*app.gui);
        if (c.command)
            EXPECT_EQ(c.command(app), 0);
        else
            EXPECT_EQ(downloadChanged(app, *app.tree), 1);
        EXPECT_EQ(app.sizeHint, c.sizeHint);
    }
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/Zero.lha", "share/game/Small.lha",
                                                        "share/game/Zero.lha", "share/game/Small_lha.readme"}));
}

TEST_F(EntryCommandsTest, FailedDownloadOfAnObsoleteEntryLeavesItObsolete) {
    refreshExample();
    ASSERT_TRUE(select("Old.lha"));
    setControlsBusy(*app.gui);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadSelected(app), 0);
    EXPECT_EQ(dosTakeConsole(), "Not found\n");
    dosCaptureConsole(false);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(rowOf("Old.lha").pen, app.gui->obsoletePen);
}

TEST_F(EntryCommandsTest, StoppedDownloadMarksTheEntryChangedAndTheReadmeIsStillFetched) {
    refreshExample();
    server.serve("share/util/arc/Baz.lha", std::string(50000, 'b'));
    server.holdHalfway("share/util/arc/Baz.lha");
    server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
    person.stopAt = "Downloading: util/arc/Baz.lha";
    ASSERT_TRUE(select("Baz.lha"));
    setControlsBusy(*app.gui);

    EXPECT_EQ(downloadSelected(app), -1);
    EXPECT_TRUE(person.stopped);
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::Changed);
    EXPECT_EQ(rowOf("Baz.lha").pen, app.gui->changedPen);

    person.statusesSeen.clear();
    EXPECT_EQ(downloadSelectedReadme(app), 0);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/util/arc/Baz.lha", "share/util/arc/Baz_lha.readme"}));
    EXPECT_EQ(mirrorFileText("util/arc/Baz_lha.readme"), "About Baz\n");
    EXPECT_EQ(app.sizeHint, 1000);
    // The readme's transfer names its archive, not the readme.
    EXPECT_EQ(person.statusesSeen, std::vector<std::string>{"Downloading: util/arc/Baz.lha"});
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::Changed);
}

TEST_F(EntryCommandsTest, DownloadChangedStoppedAtTheThirdOfFiveLeavesTheRestUntouched) {
    std::string index;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "a" + std::to_string(i) + ".lha";
        writeMirrorFile("game/" + name, 10);
        index += "game " + name + " 20 : archive " + std::to_string(i) + "\n";
        server.serve("share/game/" + name, std::string(i == 3 ? 40000 : 20, 'n'));
    }
    index += "game fresh.lha 30 : a New one, never fetched by this command\n";
    server.serve("share/FULLINDEX.readme", index);
    ASSERT_EQ(refreshMirror(app), 1);
    ASSERT_EQ(app.gui->changedCount, 5);
    server.holdHalfway("share/game/a3.lha");
    person.stopAt = "Downloading: game/a3.lha";
    setControlsBusy(*app.gui);

    EXPECT_EQ(downloadChanged(app, *app.tree), -1);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/a1.lha", "share/game/a2.lha", "share/game/a3.lha"}));
    const EntryStatus expected[] = {EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Changed, EntryStatus::Changed,
                                    EntryStatus::Changed};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(entryAt("game/a" + std::to_string(i) + ".lha")->status, expected[i - 1]) << i;
    EXPECT_EQ(entryAt("game/fresh.lha")->status, EntryStatus::New);
}

TEST_F(EntryCommandsTest, DownloadChangedFetchesAChangedReadmeButNoReadmeForItsArchive) {
    writeMirrorFile("game/Foo.lha", 10);
    writeMirrorFile("game/Foo_lha.readme", 5);
    server.serve("share/FULLINDEX.readme", "game Foo.lha 10 : same size\ngame Gone.lha 5 : not here\n");
    writeMirrorFile("game/Gone_lha.readme", 3);
    server.serve("share/game/Gone_lha.readme", "readme");
    ASSERT_EQ(refreshMirror(app), 1);
    ASSERT_EQ(entryAt("game/Gone_lha.readme")->status, EntryStatus::Changed);
    setControlsBusy(*app.gui);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"share/game/Gone_lha.readme"});
    EXPECT_EQ(entryAt("game/Gone_lha.readme")->status, EntryStatus::Equal);
}

TEST_F(EntryCommandsTest, DeleteObsoleteDeletesObsoleteFilesOnlyAndKeepsWhatCannotBeDeleted) {
    writeMirrorFile("game/puzzle/Old_lha.readme", 30);
    writeMirrorFile("stray/Gone.lha", 10);
    writeMirrorFile("Loose.lha", 10);
    std::filesystem::create_directories(std::filesystem::path(mirror) / "empty");
    refreshExample();
    // Old.lha turns into a directory with content: the system refuses to delete it as a file.
    std::filesystem::remove(std::filesystem::path(mirror) / "game/puzzle/Old.lha");
    writeMirrorFile("game/puzzle/Old.lha/held", 1);

    deleteObsolete(app, *app.tree);
    rebuildEntryList(*app.gui, *app.tree);

    EXPECT_FALSE(mirrorHas("game/puzzle/Old_lha.readme"));
    EXPECT_FALSE(mirrorHas("stray/Gone.lha"));
    EXPECT_FALSE(mirrorHas("Loose.lha"));
    EXPECT_EQ(entryAt("game/puzzle/Old_lha.readme"), nullptr);
    EXPECT_EQ(entryAt("stray/Gone.lha"), nullptr);
    EXPECT_EQ(entryAt("Loose.lha"), nullptr);
    // What could not be deleted stays listed as Obsolete.
    ASSERT_NE(entryAt("game/puzzle/Old.lha"), nullptr);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(rowOf("Old.lha").pen, app.gui->obsoletePen);
    // Directories stay, even Obsolete or empty ones; other statuses are not touched.
    for (const char* kept : {"stray", "empty", "game/puzzle/Foo.lha", "game/puzzle/Foo_lha.readme", "game/puzzle/Bar.lha"})
        EXPECT_TRUE(mirrorHas(kept)) << kept;
    ASSERT_NE(entryAt("stray"), nullptr);
    ASSERT_NE(entryAt("empty"), nullptr);
    EXPECT_EQ(statusText(), "Equal: 1, Obsolete: 1, New: 1, Changed: 1");
}

TEST_F(EntryCommandsTest, DeleteObsoleteNamesEachFileInTheStatusLine) {
    writeMirrorFile("Loose.lha", 10);
    refreshExample();
    deleteObsolete(app, *app.tree);
    // Directories come first, so the root level's own file is the last one deleted.
    EXPECT_EQ(statusText(), "Deleting: Loose.lha");
}

TEST_F(EntryCommandsTest, DeleteObsoleteAfterARefreshThatStoppedEarlyDeletesNothing) {
    layOutExample();
    server.answerStatus("share/FULLINDEX.readme", 404);
    dosCaptureConsole(true);
    ASSERT_EQ(refreshMirror(app), 0);
    dosCaptureConsole(false);
    deleteObsolete(app, *app.tree);
    for (const char* kept : {"game/puzzle/Foo.lha", "game/puzzle/Foo_lha.readme", "game/puzzle/Bar.lha", "game/puzzle/Old.lha"})
        EXPECT_TRUE(mirrorHas(kept)) << kept;
}

TEST_F(EntryCommandsTest, DeleteObsoleteReleasesNoEntryThatASearchRowStillShows) {
    refreshExample();
    openSearchWindow(*app.gui);
    tkTypeText(app.gui->searchTextGadget, "old");
    runSearch(*app.gui, *app.tree);
    ASSERT_FALSE(IsListEmpty(app.gui->searchList.get()));
    deleteObsolete(app, *app.tree);
    EXPECT_TRUE(IsListEmpty(app.gui->searchList.get()));
    EXPECT_EQ(selectedEntry(*app.gui), nullptr);
}

// ---- Open and Readme hand the file to "wbrun" -------------------------------------------------

struct WbrunCase {
    const char* name;
    Command command;
    const char* row;
    const char* opened;  // below the mirror
    std::vector<std::string> fetched;
    bool pause;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WbrunCase& testCase, std::ostream* out) { *out << testCase.name; }

const WbrunCase WBRUN_CASES[] = {
    {"open_equal", openSelected, "Foo.lha", "game/puzzle/Foo.lha", {}, false},
    {"open_obsolete", openSelected, "Old.lha", "game/puzzle/Old.lha", {}, false},
    {"open_new", openSelected, "Baz.lha", "util/arc/Baz.lha", {"share/util/arc/Baz.lha", "share/util/arc/Baz_lha.readme"}, true},
    {"open_changed", openSelected, "Bar.lha", "game/puzzle/Bar.lha",
     {"share/game/puzzle/Bar.lha", "share/game/puzzle/Bar_lha.readme"}, true},
    {"readme_equal", showSelectedReadme, "Foo.lha", "game/puzzle/Foo_lha.readme", {}, false},
    {"readme_new", showSelectedReadme, "Baz.lha", "util/arc/Baz_lha.readme", {"share/util/arc/Baz_lha.readme"}, true},
};

// A mirror path with a blank in it, which must not split the command's argument.
class WbrunTest : public EntryCommandsTest, public ::testing::WithParamInterface<WbrunCase> {
protected:
    std::string mirrorFolderName() const override { return "my mirror"; }
};

TEST_P(WbrunTest, RunsWbrunOnTheQuotedLocalPathAfterAnyTransfer) {
    const WbrunCase& c = GetParam();
    refreshExample();
    for (const char* path : {"share/util/arc/Baz.lha", "share/util/arc/Baz_lha.readme", "share/game/puzzle/Bar.lha",
                             "share/game/puzzle/Bar_lha.readme"})
        server.serve(path, "content");
    ASSERT_TRUE(select(c.row));
    setControlsBusy(*app.gui);
    dosRecordCommands();
    dosUseVirtualClock(true);

    c.command(app);

    const long long ticks = dosVirtualTicksWaited();
    dosUseVirtualClock(false);
    const std::string local = mirror + "/" + c.opened;
    ASSERT_EQ(dosRecordedCommands().size(), 1u);
    EXPECT_EQ(dosRecordedCommands()[0], "wbrun \"" + local + "\"");
    EXPECT_EQ(dosSplitCommandLine(dosRecordedCommands()[0]), (std::vector<std::string>{"wbrun", local}));
    EXPECT_EQ(fileRequests(), c.fetched);
    if (c.pause)
        EXPECT_GE(ticks, 20);
    else
        EXPECT_EQ(ticks, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, WbrunTest, ::testing::ValuesIn(WBRUN_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(EntryCommandsTest, QuotesAndStarsInANameStayInsideTheOneArgument) {
    const std::string name = "Say \"hi\" *now*.lha";
    writeMirrorFile(name, 10);
    refreshExample();
    ASSERT_TRUE(select(name));
    dosRecordCommands();
    openSelected(app);
    ASSERT_EQ(dosRecordedCommands().size(), 1u);
    EXPECT_EQ(dosRecordedCommands()[0], "wbrun \"" + mirror + "/Say *\"hi*\" **now**.lha\"");
    EXPECT_EQ(dosSplitCommandLine(dosRecordedCommands()[0]), (std::vector<std::string>{"wbrun", mirror + "/" + name}));
}

TEST_F(EntryCommandsTest, AnArchiveOfTheRootLevelIsFetchedAndOpenedWithoutADirectory) {
    server.serve("share/FULLINDEX.readme", " Top.lha 10 : at the top\n");
    server.serve("share/Top.lha", std::string(10, 't'));
    server.serve("share/Top_lha.readme", "top readme");
    ASSERT_EQ(refreshMirror(app), 1);
    ASSERT_TRUE(select("Top.lha"));
    setControlsBusy(*app.gui);
    dosRecordCommands();
    dosUseVirtualClock(true);
    openSelected(app);
    dosUseVirtualClock(false);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/Top.lha", "share/Top_lha.readme"}));
    EXPECT_EQ(mirrorFileText("Top.lha"), std::string(10, 't'));
    EXPECT_EQ(mirrorFileText("Top_lha.readme"), "top readme");
    EXPECT_EQ(statusText(), "Downloading: Top.lha");
    EXPECT_EQ(entryAt("Top.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(dosRecordedCommands(), std::vector<std::string>{"wbrun \"" + mirror + "/Top.lha\""});
}

}  // namespace
