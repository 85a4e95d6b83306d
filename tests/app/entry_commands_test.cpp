// The entry commands on a refreshed mirror: downloads, Stop, the batches, Delete Obsolete, Open,
// Readme, and the outcome each leaves in the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/entry_commands.h"
#include "app/obsolete_files.h"
#include "app/refresh_mirror.h"
#include "http/transfer_limits.h"
#include "repository/partial_file.h"
#include "refresh_app_fixture.h"
#include "ui/entry_list.h"
#include "ui/search.h"

namespace {

// The tests call the commands directly instead of through the main loop. They therefore do what
// the loop would have done around them: select a row while the list is usable, then switch the
// controls to busy before the transfer.
class EntryCommandsTest : public CommandsTest {
protected:
    // Leaves one archive in each state: Foo.lha is Equal (1000 bytes), Bar.lha Changed (700 bytes
    // on disk, 800 in the index), Baz.lha New (50 bytes) and Old.lha Obsolete (300 bytes). The
    // numbers in the tests below rest on this. A failed assertion here leaves this helper, not the
    // test that called it.
    void refreshExample() {
        layOutExample();
        ASSERT_EQ(refreshMirror(app), 1);
        forgetWhatTheRefreshShowed();
    }

    // The refresh writes to the same status line and gauge as the commands. Without this, the
    // exact lists that tests compare would begin with the refresh's own entries.
    void forgetWhatTheRefreshShowed() {
        person.statusesSeen.clear();
        person.gaugeMaxima.clear();
    }

    // What the server was asked for beyond the index.
    std::vector<std::string> fileRequests() {
        // Paths are kept in the order the server received them, and repeats are kept too, so a
        // comparison also shows a wrong order or a second request. The index is removed wherever
        // it occurs, which covers tests that refresh twice.
        std::vector<std::string> paths = server.requestedPaths();
        std::erase(paths, std::string("share/FULLINDEX.readme"));
        return paths;
    }

    // A file that is missing or cannot be opened gives an empty string, the same as an empty file;
    // tests that must tell the two apart ask mirrorHas.
    std::string mirrorFileText(const std::string& path) {
        std::ifstream in(std::filesystem::path(mirror) / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Takes a whole path, for files that lie outside the mirror, such as those in the trash.
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    LONG gaugeLevel() { return tkGaugeLevel(windows.gaugeGadget); }

    // The New archive Baz.lha selected, its readme on the server, and the person pressing Stop
    // halfway through the archive's transfer.
    void stopHalfwayThroughBaz() {
        // With 50 bytes to send and the server pausing after half, the transfer cannot finish
        // before Stop is pressed. Without that pause the outcome would depend on timing.
        server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
        server.holdHalfway("share/util/arc/Baz.lha");
        server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
        // Stop is tied to the text of the status line, so this must match what the command shows
        // while it fetches the archive, letter for letter.
        person.stopAt = "Downloading: util/arc/Baz.lha";
        ASSERT_TRUE(select("Baz.lha"));
        setControlsBusy(windows);
    }
};

using Command = void (*)(AppContext&, RepoEntry*);
// The two download commands return a value and so do not fit the Command type; these wrappers drop
// it. openSelected and showSelectedReadme fit as they are.
void runDownload(AppContext& app, RepoEntry* entry) { downloadSelected(app, entry); }
void runReadme(AppContext& app, RepoEntry* entry) { downloadSelectedReadme(app, entry); }

// A case without a usable target: either no row is selected and the command receives null, or the
// row is a directory, which has nothing to fetch or open.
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

// Every case must end as if the command had not been called: no request to the server, no program
// started and the old text still in the status line. The controls are left idle, since no transfer
// is expected.
TEST_P(NoTargetTest, FetchesNothingRunsNothingAndKeepsTheStatusLine) {
    refreshExample();
    if (GetParam().row) {
        ASSERT_TRUE(select(GetParam().row));
    }
    // Read after the selection, so that the comparison covers the command alone.
    const std::string before = statusText();
    // Recording starts before the command, so an opener started by mistake would be listed instead
    // of slipping by.
    dosRecordCommands();
    GetParam().command(app, selected());
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_TRUE(dosRecordedCommands().empty());
    EXPECT_EQ(statusText(), before);
}

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Selections, NoTargetTest, ::testing::ValuesIn(NO_TARGET_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A single download does not look at the status first: an archive that is already Equal is fetched
// again, and its readme after it.
TEST_F(EntryCommandsTest, DownloadOfAnEqualEntryFetchesItAndItsReadmeAgainAndSaysSo) {
    refreshExample();
    // The server's copy has the 1000 bytes the index gives but other letters than the file on
    // disk. The size check passes, and the content shows that the file was really replaced.
    server.serve("share/game/puzzle/Foo.lha", std::string(1000, 'y'));
    server.serve("share/game/puzzle/Foo_lha.readme", "About Foo\n");
    ASSERT_TRUE(select("Foo.lha"));
    setControlsBusy(windows);
    // For a single entry 0 means the command ran to its end, even if the file failed, and -1 means
    // the person stopped it. Success is read from the status line and the entry.
    EXPECT_EQ(downloadSelected(app, selected()), 0);
    // The archive comes first and its readme second, yet the final line names the archive, because
    // the readme is an extra to it.
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/puzzle/Foo.lha", "share/game/puzzle/Foo_lha.readme"}));
    EXPECT_EQ(mirrorFileText("game/puzzle/Foo.lha"), std::string(1000, 'y'));
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(statusText(), "Downloaded: game/puzzle/Foo.lha");
    EXPECT_EQ(person.statusesSeen, (std::vector<std::string>{"Downloading: game/puzzle/Foo.lha",
                                                             "Downloading readme: game/puzzle/Foo_lha.readme"}));
}

// Follows one entry from New to Equal in the places that show it: the status in the tree, the
// colour of the row and the file in the mirror. The readme has an entry of its own, which must
// change as well.
TEST_F(EntryCommandsTest, CompletedDownloadOfANewEntryTurnsItEqualAndRecoloursItsRow) {
    refreshExample();
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
    ASSERT_TRUE(select("Baz.lha"));
    // Checked beforehand, so that the later comparison proves the row was recoloured by the
    // download and did not have that colour from the start.
    ASSERT_EQ(rowOf("Baz.lha").pen, windows.newPen);
    setControlsBusy(windows);
    EXPECT_EQ(downloadSelected(app, selected()), 0);
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(entryAt("util/arc/Baz_lha.readme")->status, EntryStatus::Equal);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.equalPen);
    EXPECT_EQ(mirrorFileText("util/arc/Baz.lha"), std::string(50, 'b'));
    EXPECT_EQ(statusText(), "Downloaded: util/arc/Baz.lha");
    EXPECT_EQ(gaugeLevel(), tkGaugeMax(windows.gaugeGadget)) << "a finished transfer leaves the gauge full";
    // The counts are those of the last rebuild until the next one.
    EXPECT_EQ(windows.counts.fresh, 1);
}

// What a server may send in place of a file the index lists, and the words its refusal gets.
struct ForeignBody {
    const char* name;
    // The bodies differ from the 800 bytes of the index in both directions: 700, 40, 0 and 799 are
    // too short, 1,801 is too long.
    std::string body;
    const char* mediaType;
    bool chunked;  // the length is known only once the whole body has arrived
    const char* reason;
};

void PrintTo(const ForeignBody& body, std::ostream* out) { *out << body.name; }

// 40 bytes, as a captive portal sends them.
const std::string LOGIN_PAGE = "<html><body>Please log in</body></html>\n";

// Each against Bar.lha, which the index gives 800 bytes.
const ForeignBody FOREIGN_BODIES[] = {
    {"ShortBy100", std::string(700, 'n'), "", false, "Size differs from the index: 700 bytes, the index says 800"},
    {"LoginPage", LOGIN_PAGE, "text/html", false, "Size differs from the index: 40 bytes, the index says 800"},
    {"Empty", "", "", false, "Size differs from the index: 0 bytes, the index says 800"},
    {"Longer", std::string(1801, 'n'), "", false, "Size differs from the index: 1,801 bytes, the index says 800"},
    {"ShortChunked", std::string(799, 'n'), "", true, "Size differs from the index: 799 bytes, the index says 800"},
    {"LoginPageChunked", LOGIN_PAGE, "text/html", true, "Size differs from the index: 40 bytes, the index says 800"},
    {"EmptyChunked", "", "", true, "Size differs from the index: 0 bytes, the index says 800"},
};

// Runs every body through two commands: Download on an archive that has an earlier copy on disk,
// and Open on one that has none. In both, a body of the wrong size must leave the archive's name
// as it was.
class ForeignBodyTest : public EntryCommandsTest, public ::testing::WithParamInterface<ForeignBody> {
protected:
    // The plain form announces the length in the header, so a wrong size can be refused before the
    // body is read. The chunked form announces none, and the size is known only at the end. The
    // message has to be the same for both.
    void serveForeign(const std::string& path) {
        const ForeignBody& foreign = GetParam();
        if (foreign.chunked)
            server.serveChunked(path, foreign.body, foreign.mediaType);
        else
            server.serve(path, foreign.body, foreign.mediaType);
    }
    // A set, because directory iteration has no fixed order. It also shows leftovers nobody asked
    // about, such as a partial file, which a check of single names would miss.
    std::set<std::string> namesIn(const std::string& directory) const {
        std::set<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(mirror) / directory))
            names.insert(file.path().filename().string());
        return names;
    }
};

// Bar.lha has 700 bytes on disk and should get 800. A refused body must change neither the file,
// nor the entry's status, nor the row's colour, and must leave no extra file in the directory. The
// console gets the short reason, the status line the full one with both sizes.
TEST_P(ForeignBodyTest, DownloadKeepsTheEarlierFileLeavesNothingBesideItAndTheRowChanged) {
    refreshExample();
    serveForeign("share/game/puzzle/Bar.lha");
    server.serve("share/game/puzzle/Bar_lha.readme", "About Bar\n");
    ASSERT_TRUE(select("Bar.lha"));
    setControlsBusy(windows);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadSelected(app, selected()), 0);
    EXPECT_EQ(dosTakeConsole(), "game/puzzle/Bar.lha: Size differs from the index\n");
    dosCaptureConsole(false);
    // The ShortBy100 body also has 700 bytes, so a size alone could not tell the two apart: x is
    // the earlier copy and n is what the server sent.
    EXPECT_EQ(mirrorFileText("game/puzzle/Bar.lha"), std::string(700, 'x'));
    // No partial file is kept to resume: its bytes are not the index's file.
    EXPECT_EQ(namesIn("game/puzzle"),
              (std::set<std::string>{"Bar.lha", "Bar_lha.readme", "Foo.lha", "Foo_lha.readme", "Old.lha"}));
    EXPECT_EQ(entryAt("game/puzzle/Bar.lha")->status, EntryStatus::Changed);
    EXPECT_EQ(rowOf("Bar.lha").pen, windows.changedPen);
    EXPECT_EQ(statusText(), "Download of game/puzzle/Bar.lha failed: " + std::string(GetParam().reason));
    EXPECT_EQ(gaugeLevel(), 0) << "a refused file must not look downloaded";
    // The readme, whose size the index does not give, still arrives.
    EXPECT_EQ(mirrorFileText("game/puzzle/Bar_lha.readme"), "About Bar\n");
}

// Open fetches an archive that is New before opening it. When the body is refused there is nothing
// at the archive's name, so no opener may start and the entry stays New.
TEST_P(ForeignBodyTest, OpenOfANewArchiveLeavesItNewAndOpensNothing) {
    refreshExample();
    serveForeign("share/util/arc/Baz.lha");
    server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
    ASSERT_TRUE(select("Baz.lha"));
    setControlsBusy(windows);
    dosRecordCommands();
    // Open pauses after a transfer. The virtual clock counts that pause instead of spending it,
    // and it is switched back before the checks.
    dosUseVirtualClock(true);
    openSelected(app, selected());
    dosUseVirtualClock(false);
    EXPECT_TRUE(dosRecordedCommands().empty());
    // The readme is there because a refused archive does not keep it from being fetched; the
    // archive and its partial file are not.
    EXPECT_EQ(namesIn("util/arc"), std::set<std::string>{"Baz_lha.readme"});
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::New);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.newPen);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with these words. The sizes that follow vary with the case.
    EXPECT_EQ(statusText().rfind("Download of util/arc/Baz.lha failed: Size differs from the index: ", 0), 0u)
        << statusText();
}

INSTANTIATE_TEST_SUITE_P(Bodies, ForeignBodyTest, ::testing::ValuesIn(FOREIGN_BODIES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The readme is deliberately not served. The archive still counts as downloaded and turns Equal,
// while the readme stays New, so a later Download New and Changed can pick it up.
TEST_F(EntryCommandsTest, AMissingReadmeIsNamedInTheOutcome) {
    refreshExample();
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    ASSERT_TRUE(select("Baz.lha"));
    setControlsBusy(windows);
    dosCaptureConsole(true);
    downloadSelected(app, selected());
    EXPECT_EQ(dosTakeConsole(), "util/arc/Baz_lha.readme: Not found\n");
    dosCaptureConsole(false);
    EXPECT_EQ(statusText(), "Downloaded: util/arc/Baz.lha (readme: Not found on the server)");
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(entryAt("util/arc/Baz_lha.readme")->status, EntryStatus::New);
}

// Neither name is on disk: each line of the index is a file of its own, and so is each readme.
TEST_F(EntryCommandsTest, TwoIndexNamesThatDifferOnlyInCaseAreTwoFilesThatBothArrive) {
    // An index line gives the directory, the name, the size and, after the colon, the description.
    // Readmes are not listed: the refresh adds one for each of the two archives, which is why four
    // entries are looked up below.
    server.serve("share/FULLINDEX.readme", "odd Foo.lha 18 : upper\nodd foo.lha 20 : lower\n");
    const std::pair<const char*, std::string> served[] = {{"odd/Foo.lha", std::string(18, 'F')},
                                                          {"odd/Foo_lha.readme", "About Foo\n"},
                                                          {"odd/foo.lha", std::string(20, 'f')},
                                                          {"odd/foo_lha.readme", "About foo\n"}};
    for (const auto& [path, bytes] : served) server.serve("share/" + std::string(path), bytes);
    ASSERT_EQ(refreshMirror(app), 1);
    for (const auto& [path, bytes] : served) {
        ASSERT_NE(entryAt(path), nullptr) << path;
        // The stored name is compared as well, since a lookup that ignored case would return an
        // entry for both spellings and hide that one of them is missing.
        EXPECT_EQ(entryAt(path)->name, std::filesystem::path(path).filename().string()) << path;
        EXPECT_EQ(entryAt(path)->status, EntryStatus::New) << path;
    }
    // The different sizes, 18 and 20, show that the two entries were not merged and did not swap
    // their index lines.
    EXPECT_EQ(entryAt("odd/Foo.lha")->size, 18);
    EXPECT_EQ(entryAt("odd/foo.lha")->size, 20);

    // Four files are fetched. If two of them shared a name on disk, the later would overwrite the
    // earlier and one of the contents below would be wrong.
    downloadNewAndChanged(app, *app.tree);
    for (const auto& [path, bytes] : served) {
        EXPECT_EQ(mirrorFileText(path), bytes) << path;
        EXPECT_EQ(entryAt(path)->status, EntryStatus::Equal) << path;
    }
}

// The gauge needs a maximum before the first byte arrives. It takes the entry's size, and 1000
// where that is 0: for readmes, whose size the index does not give, and for an archive listed with
// 0 bytes.
TEST_F(EntryCommandsTest, EachTransferExpectsTheEntrysSizeOrAThousandWhenThereIsNone) {
    writeMirrorFile("game/Zero.lha", 5);
    // Zero.lha has 5 bytes on disk and 0 in the index, so it is Changed. Small.lha is not on disk
    // and is New, which is why Download Changed leaves it alone.
    server.serve("share/FULLINDEX.readme", "game Small.lha 50 : small\ngame Zero.lha 0 : empty\n");
    server.serve("share/game/Small.lha", std::string(50, 's'));
    server.serve("share/game/Small_lha.readme", "readme");
    server.serve("share/game/Zero.lha", "");
    ASSERT_EQ(refreshMirror(app), 1);
    struct SizeHintCase {
        const char* name;
        const char* row;  // null: Download Changed, which fetches Zero.lha only
        // Null together with a null row: the case then runs Download Changed instead of a command
        // on one entry.
        BYTE (*command)(AppContext&, RepoEntry*);
        std::vector<LONG> gaugeMaxima;
    };
    const SizeHintCase cases[] = {
        {"changed file of size 0", nullptr, nullptr, {1000}},
        {"readme", "Small.lha", downloadSelectedReadme, {1000}},
        {"file with a size, then its readme", "Small.lha", downloadSelected, {50, 1000}},
    };
    for (const SizeHintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the controls busy and the list disabled; the list has to be usable
        // again before a row is selected.
        setControlsIdle(windows);
        if (c.row) {
            ASSERT_TRUE(select(c.row));
        }
        setControlsBusy(windows);
        person.gaugeMaxima.clear();
        // The two kinds of command report differently: a single entry's command returns 0 when it
        // was not stopped, a batch returns 1 when it went through its whole list.
        if (c.command)
            EXPECT_EQ(c.command(app, selected()), 0);
        else
            EXPECT_EQ(downloadChanged(app, *app.tree), 1);
        EXPECT_EQ(person.gaugeMaxima, c.gaugeMaxima);
    }
    // The requests of all three cases in turn: Zero.lha from the batch, then the readme alone,
    // then Small.lha with its readme. Zero.lha's own readme is New and not part of Download
    // Changed.
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/Zero.lha", "share/game/Small_lha.readme",
                                                        "share/game/Small.lha", "share/game/Small_lha.readme"}));
}

// The server no longer has what the index no longer lists. Both requests are answered with "Not
// found", the file on disk stays, and with it the entry's status. The final line gives the
// archive's failure rather than the readme's.
TEST_F(EntryCommandsTest, FailedDownloadOfAnObsoleteEntryLeavesItObsoleteAndSaysWhy) {
    refreshExample();
    ASSERT_TRUE(select("Old.lha"));
    setControlsBusy(windows);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadSelected(app, selected()), 0);
    EXPECT_EQ(dosTakeConsole(), "game/puzzle/Old.lha: Not found\ngame/puzzle/Old_lha.readme: Not found\n");
    dosCaptureConsole(false);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(rowOf("Old.lha").pen, windows.obsoletePen);
    EXPECT_EQ(statusText(), "Download of game/puzzle/Old.lha failed: Not found on the server");
    EXPECT_EQ(gaugeLevel(), 0);
}

// Stop during the archive's transfer ends the whole command. The server sends no validator for the
// file, so what has arrived cannot be resumed later and is thrown away: the disk, the status and
// the colour are as before.
TEST_F(EntryCommandsTest, StoppedDownloadOfANewEntryLeavesItNewAndFetchesNoReadme) {
    refreshExample();
    stopHalfwayThroughBaz();
    // -1 is how a caller tells a stop from a failure, which returns 0.
    EXPECT_EQ(downloadSelected(app, selected()), -1);
    EXPECT_TRUE(person.stopped);
    // Nothing of it is on disk, so it is what it was: New, red, and counted as New.
    EXPECT_FALSE(mirrorHas("util/arc/Baz.lha"));
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::New);
    EXPECT_EQ(rowOf("Baz.lha").pen, windows.newPen);
    EXPECT_EQ(statusText(), "Stopped: util/arc/Baz.lha, nothing kept");
    EXPECT_EQ(gaugeLevel(), 0) << "a stopped transfer must not look finished";
    // The person stopped the command, not only its first transfer.
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"share/util/arc/Baz.lha"});
    EXPECT_FALSE(mirrorHas("util/arc/Baz_lha.readme"));
    EXPECT_EQ(person.statusesSeen, std::vector<std::string>{"Downloading: util/arc/Baz.lha"});
}

// The counterpart to a stop that keeps nothing: here the server names the file's version with an
// ETag, so a later request can ask for the rest of that same version and the first half is worth
// keeping.
TEST_F(EntryCommandsTest, AStopThatKeepsThePartialFileForResumingSaysHowMuchIsKept) {
    // The directory must exist before the refresh, so that the scan has really looked into it and
    // found no partial files. The flag checked below starts from that finding.
    std::filesystem::create_directories(std::filesystem::path(mirror) / "util/arc");
    refreshExample();
    stopHalfwayThroughBaz();
    // The index's size, so that the gauge shows when the first half has arrived.
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    server.holdHalfway("share/util/arc/Baz.lha");
    // Set after the file is served again, because the tag belongs to what is served now.
    server.tagWithETag("share/util/arc/Baz.lha", "\"baz-1\"");
    // Stop waits until the gauge stands at 25 of 50. A stop at the first status line could come
    // before any byte, and the amount kept would then vary.
    person.stopAtLevel = 25;
    EXPECT_FALSE(entryAt("util/arc/Baz.lha")->dir->mayHoldPartialFiles) << "the scan found none there";
    EXPECT_EQ(downloadSelected(app, selected()), -1);
    EXPECT_TRUE(entryAt("util/arc/Baz.lha")->dir->mayHoldPartialFiles) << "so the next download looks for it";
    // The target is untouched; the bytes that arrived wait beside it for the next Download.
    EXPECT_FALSE(mirrorHas("util/arc/Baz.lha"));
    // The partial file has a name of its own beside the target. That is how the bytes can wait
    // without Baz.lha looking present, and why the entry is still New.
    EXPECT_EQ(mirrorFileText("util/arc/" + partialFileName("Baz.lha")), std::string(25, 'b'));
    EXPECT_EQ(entryAt("util/arc/Baz.lha")->status, EntryStatus::New);
    EXPECT_EQ(statusText(), "Stopped: util/arc/Baz.lha, 25 bytes kept to resume");
}

// Open goes through the same download, so Stop has to end Open as well. If it went on, it would
// ask for the readme or start the opener on a file that is not there.
TEST_F(EntryCommandsTest, StoppedOpenOfANewArchiveFetchesNoReadmeAndOpensNothing) {
    refreshExample();
    stopHalfwayThroughBaz();
    dosRecordCommands();
    dosUseVirtualClock(true);
    openSelected(app, selected());
    dosUseVirtualClock(false);
    EXPECT_TRUE(person.stopped);
    EXPECT_EQ(fileRequests(), std::vector<std::string>{"share/util/arc/Baz.lha"});
    EXPECT_TRUE(dosRecordedCommands().empty());
    EXPECT_EQ(statusText(), "Stopped: util/arc/Baz.lha, nothing kept");
}

// A failure and a stop are treated differently. After a 404 for the archive the readme is still
// requested, since nobody asked to end the command; the final line nevertheless reports the
// archive's failure and not the readme's success.
TEST_F(EntryCommandsTest, AFailedArchiveIsStillFollowedByItsReadme) {
    refreshExample();
    server.serve("share/util/arc/Baz_lha.readme", "About Baz\n");
    ASSERT_TRUE(select("Baz.lha"));
    setControlsBusy(windows);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadSelected(app, selected()), 0);
    dosCaptureConsole(false);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/util/arc/Baz.lha", "share/util/arc/Baz_lha.readme"}));
    EXPECT_EQ(mirrorFileText("util/arc/Baz_lha.readme"), "About Baz\n");
    EXPECT_EQ(statusText(), "Download of util/arc/Baz.lha failed: Not found on the server");
}

// New bytes are not written over the target while they arrive. Stopped at about 400 of 800 bytes,
// the mirror therefore still holds the complete earlier copy of 700, and the entry is Changed
// exactly as before.
TEST_F(EntryCommandsTest, StoppedDownloadOfAChangedEntryKeepsTheEarlierFileAndStaysChanged) {
    refreshExample();
    server.serve("share/game/puzzle/Bar.lha", std::string(800, 'n'));
    server.holdHalfway("share/game/puzzle/Bar.lha");
    person.stopAt = "Downloading: game/puzzle/Bar.lha";
    ASSERT_TRUE(select("Bar.lha"));
    setControlsBusy(windows);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadSelected(app, selected()), -1);
    dosCaptureConsole(false);
    EXPECT_EQ(mirrorFileText("game/puzzle/Bar.lha"), std::string(700, 'x'));
    EXPECT_EQ(entryAt("game/puzzle/Bar.lha")->status, EntryStatus::Changed);
}

// The readme command leaves the archive out: one status line, one outcome, both naming the readme.
// Foo.lha keeps its status, because the archive itself was not touched.
TEST_F(EntryCommandsTest, ReadmeAloneNamesTheReadmeWhileAndAfterItArrives) {
    refreshExample();
    server.serve("share/game/puzzle/Foo_lha.readme", "About Foo\n");
    ASSERT_TRUE(select("Foo.lha"));
    setControlsBusy(windows);
    EXPECT_EQ(downloadSelectedReadme(app, selected()), 0);
    EXPECT_EQ(person.statusesSeen, std::vector<std::string>{"Downloading readme: game/puzzle/Foo_lha.readme"});
    EXPECT_EQ(statusText(), "Downloaded readme: game/puzzle/Foo_lha.readme");
    EXPECT_EQ(entryAt("game/puzzle/Foo.lha")->status, EntryStatus::Equal);
}

// ---- The batches ------------------------------------------------------------------------------

class BatchTest : public EntryCommandsTest {
protected:
    // Five Changed archives (a3 large), a New one and its readme.
    void layOutFive() {
        // On disk each of the five has 10 bytes, and the index says 20, or 40,000 for a3, so all
        // five are Changed. Their readmes and fresh.lha with its readme are not on disk and are
        // New. Download Changed therefore takes 5 files, and Download New and Changed 12: six
        // archives and six readmes.
        std::string index;
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "a" + std::to_string(i) + ".lha";
            const size_t size = i == 3 ? 40000 : 20;
            writeMirrorFile("game/" + name, 10);
            index += "game " + name + " " + std::to_string(size) + " : archive " + std::to_string(i) + "\n";
            server.serve("share/game/" + name, std::string(size, 'n'));
            server.serve("share/game/a" + std::to_string(i) + "_lha.readme", "readme");
        }
        index += "game fresh.lha 30 : a New one\n";
        server.serve("share/game/fresh.lha", std::string(30, 'f'));
        server.serve("share/game/fresh_lha.readme", "fresh");
        server.serve("share/FULLINDEX.readme", index);
        // The refresh belongs to the layout, so a test that changes how the server answers the
        // index has to do it before calling this.
        ASSERT_EQ(refreshMirror(app), 1);
        ASSERT_EQ(windows.counts.changed, 5);
        forgetWhatTheRefreshShowed();
        setControlsBusy(windows);
    }

    // In a fixed order: index 0 to 4 are a1 to a5, and index 5 is fresh.lha. The readmes are left
    // out.
    std::vector<EntryStatus> statuses() {
        std::vector<EntryStatus> found;
        for (const char* name : {"a1.lha", "a2.lha", "a3.lha", "a4.lha", "a5.lha", "fresh.lha"})
            found.push_back(entryAt(std::string("game/") + name)->status);
        return found;
    }
};

// A batch is shown as one piece of work. The line counts the files, while the gauge runs once over
// the bytes of all of them and is not reset between files. fresh.lha is New and stays untouched.
TEST_F(BatchTest, DownloadChangedCountsThroughTheBatchOverItsTotalBytes) {
    layOutFive();
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/a1.lha", "share/game/a2.lha", "share/game/a3.lha",
                                                        "share/game/a4.lha", "share/game/a5.lha"}));
    EXPECT_EQ(person.statusesSeen,
              (std::vector<std::string>{"1 of 5: game/a1.lha", "2 of 5: game/a2.lha", "3 of 5: game/a3.lha",
                                        "4 of 5: game/a4.lha", "5 of 5: game/a5.lha"}));
    // A single maximum was set for the whole batch: four files of 20 bytes and one of 40,000 make
    // 40,080. One maximum per file would give five values here.
    EXPECT_EQ(person.gaugeMaxima, std::vector<LONG>{4 * 20 + 40000});
    EXPECT_EQ(gaugeLevel(), 4 * 20 + 40000);
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Equal,
                                                    EntryStatus::Equal, EntryStatus::Equal, EntryStatus::New}));
    EXPECT_EQ(statusText(), "Downloaded 5 of 5 files");
}

// With a3 paused halfway, Stop reaches the batch while the third file is under way. The two before
// it are complete and keep their new content; a3 keeps its earlier copy, and a4 and a5 are not
// tried. The batch returns -1.
TEST_F(BatchTest, DownloadChangedStoppedAtTheThirdOfFiveLeavesTheRestUntouched) {
    layOutFive();
    server.holdHalfway("share/game/a3.lha");
    person.stopAt = "3 of 5: game/a3.lha";
    EXPECT_EQ(downloadChanged(app, *app.tree), -1);
    // The request of the third is on its way when Stop comes; whether the server has read it yet is its own affair.
    const std::vector<std::string> requested = fileRequests();
    // Must end the test when it fails: taking the first two elements of a shorter list would read
    // past its end.
    ASSERT_GE(requested.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(requested.begin(), requested.begin() + 2),
              (std::vector<std::string>{"share/game/a1.lha", "share/game/a2.lha"}));
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Changed,
                                                    EntryStatus::Changed, EntryStatus::Changed, EntryStatus::New}));
    EXPECT_EQ(mirrorFileText("game/a3.lha"), std::string(10, 'x'));
    EXPECT_EQ(statusText(), "Stopped at 3 of 5: game/a3.lha, nothing kept; 2 downloaded");
    // The stopped file gets an outcome of its own, but the files behind it get none, since nothing
    // happened to them.
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Downloaded: game/a1.lha 20", "Downloaded: game/a2.lha 20",
                                                       "Stopped: game/a3.lha, nothing kept"}));
    EXPECT_EQ(gaugeLevel(), 0);
    // The batch showed the tree again, with the colours the disk gives.
    EXPECT_EQ(rowOf("a1.lha").pen, windows.equalPen);
    EXPECT_EQ(rowOf("a3.lha").pen, windows.changedPen);
}

// A readme can be on disk without its archive, for instance after it was read by itself. Its size
// is then compared and it counts as Changed, but Download Changed leaves it to the command that
// also brings the archive.
TEST_F(BatchTest, DownloadChangedLeavesTheReadmeOfAnArchiveNotOnDiskForTheArchive) {
    layOutFive();
    writeMirrorFile("game/fresh_lha.readme", 7);  // read in the window
    // The readme was written after the first refresh; a second one is needed for the scan to find
    // it.
    ASSERT_EQ(refreshMirror(app), 1);
    setControlsBusy(windows);
    ASSERT_EQ(entryAt("game/fresh_lha.readme")->status, EntryStatus::Changed);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/a1.lha", "share/game/a2.lha", "share/game/a3.lha",
                                                        "share/game/a4.lha", "share/game/a5.lha"}));
    // Still the seven bytes written above, so the readme was not replaced. The total of 5 files
    // below confirms that it was not counted either.
    EXPECT_EQ(mirrorFileText("game/fresh_lha.readme"), "xxxxxxx");
    EXPECT_EQ(statusText(), "Downloaded 5 of 5 files");
    // a1 to a5 are Equal by now. This batch takes what is left, the readmes and fresh.lha, and now
    // the readme beside the missing archive is replaced.
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 1);
    EXPECT_EQ(mirrorFileText("game/fresh_lha.readme"), "fresh");
}

// One file's error does not end a batch, which still returns 1 for having gone through its list.
// The failed file stays Changed and keeps its place in the count, so the next line reads "3 of 5,
// 1 failed" and not "2 of 5".
TEST_F(BatchTest, DownloadChangedCountsFailuresAndGoesOn) {
    layOutFive();
    server.answerStatus("share/game/a2.lha", 404);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(dosTakeConsole(), "game/a2.lha: Not found\n");
    dosCaptureConsole(false);
    EXPECT_EQ(statuses()[1], EntryStatus::Changed);
    EXPECT_EQ(reports.files[1], "Download of game/a2.lha failed: Not found on the server");
    EXPECT_EQ(statusText(), "Downloaded 4 of 5 files; 1 failed: Not found on the server");
    // The gauge passes the failed file's share, which brought no body; the line counts the failure apart.
    EXPECT_EQ(person.statusesSeen,
              (std::vector<std::string>{"1 of 5: game/a1.lha", "2 of 5: game/a2.lha", "3 of 5, 1 failed: game/a3.lha",
                                        "4 of 5, 1 failed: game/a4.lha", "5 of 5, 1 failed: game/a5.lha"}));
}

// A full disk would fail the later files too, so the batch ends there and returns 0, which is
// neither the 1 of a finished list nor the -1 of a stop.
TEST_F(BatchTest, AFullDiskEndsTheBatchAtTheFileItCouldNotWriteAndEmptiesTheGauge) {
    layOutFive();
    // Every write of a3's bytes fails with "no space left on the device".
    const std::string a3 = mirror + "/game/" + partialFileName("a3.lha");
    // Diverts the partial file, the name under which the bytes are first written. The target
    // itself is untouched, so the earlier a3.lha can be checked afterwards.
    dosDivertNewFile(a3, "/dev/full");
    dosCaptureConsole(true);
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 0);
    dosCaptureConsole(false);
    dosDivertNewFile(a3, "");
    // Nothing after it was fetched only to be thrown away.
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/game/a1.lha", "share/game/a1_lha.readme",
                                                        "share/game/a2.lha", "share/game/a2_lha.readme",
                                                        "share/game/a3.lha"}));
    // Archives and readmes alternate, which makes a3.lha the fifth of 12. The four before it are
    // downloaded, and 12 less 5 leaves 7 not tried.
    EXPECT_EQ(statusText(), "Disk full: stopped at 5 of 12: game/a3.lha; 4 downloaded, 7 not tried");
    EXPECT_EQ(reports.files.back(), "Download of game/a3.lha failed: Could not write to " + mirror + "/game/a3.lha: disk full");
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Changed,
                                                    EntryStatus::Changed, EntryStatus::Changed, EntryStatus::New}));
    EXPECT_EQ(mirrorFileText("game/a2.lha"), std::string(20, 'n'));
    EXPECT_EQ(mirrorFileText("game/a3.lha"), std::string(10, 'x'));
    EXPECT_EQ(gaugeLevel(), 0) << "a batch that did not complete must not look nearly finished";
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The transfer limits lowered so that a timeout costs a fraction of a second, for one test.
struct LoweredLimits {
    // The limits are shared by the whole process. They are read through the same accessor by the
    // transfers, so they have to be lowered before the batch starts.
    LoweredLimits() {
        transferLimits().idleMilliseconds = 300;
        transferLimits().minimumBytesPerSecond = 1000;
        transferLimits().stallMilliseconds = 300;
    }
    // Puts the defaults back, not the values found on entry, so two of these must not be nested.
    // Running in the destructor, it also covers a test that leaves early at a failed assertion.
    ~LoweredLimits() { transferLimits() = TransferLimits{}; }
    // A copy would reset the limits when it was destroyed, while the first object was still meant
    // to hold them down.
    LoweredLimits(const LoweredLimits&) = delete;
    LoweredLimits& operator=(const LoweredLimits&) = delete;
};

struct SilentServerCase {
    const char* name;
    // False: the server sends nothing more, and the wait for an answer runs out. True: it keeps
    // sending, but below the least rate, so the stall limit ends the transfer instead.
    bool trickling;
    const char* consoleLine;
    std::string reason;  // why the file it ended at failed; {server} is the server's address
};

void PrintTo(const SilentServerCase& testCase, std::ostream* out) { *out << testCase.name; }

// The second reason quotes the rate and the time set by LoweredLimits, 1000 bytes/s and 300 ms.
// Changing them there changes this text.
const SilentServerCase SILENT_SERVER_CASES[] = {
    {"silent", false, "game/a1_lha.readme: Timeout\n", "No answer from {server} in time"},
    {"trickling", true, "game/a1_lha.readme: Transfer stalled\n", "The server stopped sending: less than 1000 bytes/s for 300 ms"},
};

class SilentServerTest : public BatchTest, public ::testing::WithParamInterface<SilentServerCase> {};

// A server that stopped answering would cost every file after it a timeout of its own: the batch
// ends at the first file it left unanswered, as at a full disk, with the files before it in place.
TEST_P(SilentServerTest, EndsTheBatchAtTheFirstFileItLeftUnansweredAndPutsTheOnesBeforeInPlace) {
    // Needs a name: a temporary would be destroyed at the end of this line, and the batch would
    // run with the normal limits.
    const LoweredLimits limits;
    layOutFive();
    // The server answers up to and including a1.lha. The next file in the list is that archive's
    // readme, so the batch ends at the second of 12.
    server.fallSilentAfter("share/game/a1.lha", GetParam().trickling);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 0);
    EXPECT_EQ(dosTakeConsole(), GetParam().consoleLine);
    dosCaptureConsole(false);
    // One timeout: the file it ended at was asked for once and nothing was asked again after it;
    // what other connections had asked for beside it by then depends on timing.
    const std::vector<std::string> requests = fileRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 2),
              (std::vector<std::string>{"share/game/a1.lha", "share/game/a1_lha.readme"}));
    // The set drops repeats, so equal sizes mean that no path was requested twice.
    EXPECT_EQ(std::set<std::string>(requests.begin(), requests.end()).size(), requests.size()) << "asked again";
    // Number 2 is where it ended: one file before it is downloaded, and 12 less 2 leaves 10 not
    // tried.
    EXPECT_EQ(statusText(), "Stopped at 2 of 12: the server stopped answering; 1 downloaded, 10 not tried");
    std::string reason = GetParam().reason;
    // The server's address is known only while the test runs, so the eight characters of the
    // placeholder are replaced here. The trickling case has no placeholder and is left as it is.
    if (const size_t at = reason.find("{server}"); at != std::string::npos) reason.replace(at, 8, server.address());
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Downloaded: game/a1.lha 20",
                                                       "Download of game/a1_lha.readme failed: " + reason}));
    EXPECT_EQ(mirrorFileText("game/a1.lha"), std::string(20, 'n'));
    // a1.lha had arrived whole before the silence and must be put in place even though the batch
    // ended early. The others keep the status they had.
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Changed, EntryStatus::Changed,
                                                    EntryStatus::Changed, EntryStatus::Changed, EntryStatus::New}));
    for (const char* untouched : {"game/a2.lha", "game/a3.lha", "game/a4.lha", "game/a5.lha"})
        EXPECT_EQ(mirrorFileText(untouched), std::string(10, 'x')) << untouched;
    EXPECT_EQ(namesIn(mirror + "/game"),
              (std::vector<std::string>{"a1.lha", "a2.lha", "a3.lha", "a4.lha", "a5.lha"}))
        << "no readme, no partial file";
    EXPECT_EQ(gaugeLevel(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SilentServerTest, ::testing::ValuesIn(SILENT_SERVER_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A refused connection says something about the server and not about one file, so the batch ends
// at once instead of failing twelve times. It returns 0, and the message points to the server
// setting.
TEST_F(BatchTest, AServerThatRefusesTheConnectionEndsTheBatchAtItsFirstFile) {
    // Set before the layout, whose refresh still has to get the index. From the next connection
    // on, the server refuses.
    server.refuseAfter("share/FULLINDEX.readme");
    layOutFive();
    dosCaptureConsole(true);
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 0);
    EXPECT_EQ(dosTakeConsole(), "game/a1.lha: Could not connect\n") << "once, not for each of the twelve files";
    dosCaptureConsole(false);
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_EQ(statusText(), "Stopped at 1 of 12: the server refused the connection; 0 downloaded, 11 not tried");
    EXPECT_EQ(reports.files, std::vector<std::string>{"Download of game/a1.lha failed: Could not connect to " +
                                                      server.address() + " — check the server in Prefs"});
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Changed, EntryStatus::Changed, EntryStatus::Changed,
                                                    EntryStatus::Changed, EntryStatus::Changed, EntryStatus::New}));
    EXPECT_EQ(namesIn(mirror + "/game"),
              (std::vector<std::string>{"a1.lha", "a2.lha", "a3.lha", "a4.lha", "a5.lha"}));
    EXPECT_EQ(mirrorFileText("game/a1.lha"), std::string(10, 'x'));
}

// The gauge tells whether everything arrived. One failure among five empties it although the batch
// went through its list and returned 1; a batch without a failure leaves it full.
TEST_F(BatchTest, ABatchWithAFailedFileLeavesTheGaugeEmptyAndACompleteOneFull) {
    layOutFive();
    server.answerStatus("share/game/a5.lha", 404);
    dosCaptureConsole(true);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    dosCaptureConsole(false);
    EXPECT_EQ(gaugeLevel(), 0);
    // With the file served, a5 is the only one still Changed, so the second batch has one file and
    // the line uses the singular.
    server.serve("share/game/a5.lha", std::string(20, 'n'));
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(statusText(), "Downloaded 1 of 1 file");
    EXPECT_EQ(gaugeLevel(), tkGaugeMax(windows.gaugeGadget));
}

// Refused on its header or once it has arrived, waiting to be put in place or not: a file of
// another size than the index's is never put at its name, and the batch goes on.
TEST_F(BatchTest, FilesOfAnotherSizeThanTheIndexsFailAndKeepTheirEarlierCopies) {
    // Four files get a wrong size in different ways: a2 is one byte short and chunked, a3 is 100
    // bytes short with its length announced, a4 is a web page of 40 bytes and fresh.lha is empty.
    // The readmes have no size to be compared with, so all six arrive.
    layOutFive();
    server.serveChunked("share/game/a2.lha", std::string(19, 'n'));
    server.serve("share/game/a3.lha", std::string(39900, 'n'));
    server.serveChunked("share/game/a4.lha", LOGIN_PAGE, "text/html");
    server.serve("share/game/fresh.lha", "");
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 1);
    const std::string prefix = "Size differs from the index: ";
    EXPECT_EQ(reports.files, (std::vector<std::string>{
                                 "Downloaded: game/a1.lha 20",
                                 "Downloaded: game/a1_lha.readme 6",
                                 "Download of game/a2.lha failed: " + prefix + "19 bytes, the index says 20",
                                 "Downloaded: game/a2_lha.readme 6",
                                 "Download of game/a3.lha failed: " + prefix + "39,900 bytes, the index says 40,000",
                                 "Downloaded: game/a3_lha.readme 6",
                                 "Download of game/a4.lha failed: " + prefix + "40 bytes, the index says 20",
                                 "Downloaded: game/a4_lha.readme 6",
                                 "Downloaded: game/a5.lha 20",
                                 "Downloaded: game/a5_lha.readme 6",
                                 "Download of game/fresh.lha failed: " + prefix + "0 bytes, the index says 30",
                                 "Downloaded: game/fresh_lha.readme 5",
                             }));
    // Twelve files less four failures are 8. The line has room for one reason and gives that of
    // the last failure, fresh.lha.
    EXPECT_EQ(statusText(), "Downloaded 8 of 12 files; 4 failed: " + prefix + "0 bytes, the index says 30");
    EXPECT_EQ(gaugeLevel(), 0);
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Changed, EntryStatus::Changed,
                                                    EntryStatus::Changed, EntryStatus::Equal, EntryStatus::New}));
    for (const char* name : {"a2.lha", "a3.lha", "a4.lha"})
        EXPECT_EQ(mirrorFileText(std::string("game/") + name), std::string(10, 'x')) << name;
    EXPECT_EQ(mirrorFileText("game/a5.lha"), std::string(20, 'n'));
    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(mirror) / "game"))
        names.insert(file.path().filename().string());
    // fresh.lha is absent, since it had no earlier copy, and there is no partial file from any of
    // the four refusals.
    EXPECT_EQ(names, (std::set<std::string>{"a1.lha", "a1_lha.readme", "a2.lha", "a2_lha.readme", "a3.lha",
                                            "a3_lha.readme", "a4.lha", "a4_lha.readme", "a5.lha", "a5_lha.readme",
                                            "fresh_lha.readme"}));
}

// A file can arrive whole and still fail at the last step, when it is moved to its name. Such a
// file must count as failed and not as downloaded, and the files after it must still be put in
// place.
TEST_F(BatchTest, AFetchedFileThatCannotReplaceItsTargetWhenTheBatchEndsCountsAsFailed) {
    layOutFive();
    // A directory has taken the place of a4.lha since the refresh: the whole file cannot go there.
    std::filesystem::remove(std::filesystem::path(mirror) / "game/a4.lha");
    // A file cannot be renamed over a directory, so the move fails although the transfer itself
    // succeeded.
    std::filesystem::create_directories(std::filesystem::path(mirror) / "game/a4.lha/inside");
    dosCaptureConsole(true);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(dosTakeConsole(), "game/a4.lha: Could not replace file\n");
    dosCaptureConsole(false);
    const std::vector<EntryStatus> after = statuses();
    EXPECT_EQ(after[0], EntryStatus::Equal);
    EXPECT_EQ(after[4], EntryStatus::Equal);
    // Says only that it must not pass for Equal; which other status it gets is left open here.
    EXPECT_NE(after[3], EntryStatus::Equal);
    EXPECT_EQ(mirrorFileText("game/a5.lha"), std::string(20, 'n'));
    const std::string reason = "Could not put " + mirror + "/game/a4.lha in place";
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Downloaded: game/a1.lha 20", "Downloaded: game/a2.lha 20",
                                                       "Downloaded: game/a3.lha 40000",
                                                       "Download of game/a4.lha failed: " + reason,
                                                       "Downloaded: game/a5.lha 20"}));
    EXPECT_EQ(statusText(), "Downloaded 4 of 5 files; 1 failed: " + reason);
}

// Looks at the disk at the moment of each outcome, not after the batch. A report made while the
// bytes were still under the partial name would read an earlier copy of 10 bytes, and the sizes
// below would differ.
TEST_F(BatchTest, AFileIsReportedDownloadedOnlyOnceItIsAtItsName) {
    layOutFive();
    std::vector<std::string> atTheirNames;
    reports.atFileOutcome = [&](const Outcome& outcome) {
        if (outcome.kind == OutcomeKind::Downloaded)
            atTheirNames.push_back(outcome.path + " " + std::to_string(mirrorFileText(outcome.path).size()));
        // The entry has to be brought up to date before the report, since a listener may look at
        // it straight away.
        EXPECT_EQ(entryAt(outcome.path)->status, EntryStatus::Equal) << outcome.path;
    };
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(atTheirNames, (std::vector<std::string>{"game/a1.lha 20", "game/a2.lha 20", "game/a3.lha 40000",
                                                      "game/a4.lha 20", "game/a5.lha 20"}));
}

// A step's flush begins after a file's end, its renames come during the next file's transfer.
TEST_F(BatchTest, EachStepPutsItsFilesInPlaceWhileTheBatchGoesOnSoAStopLosesNone) {
    layOutFive();
    // Every whole file is a step of its own, however long the last flush took, and the disk ends
    // each flush before the next file begins.
    app.downloadBatch.limits.bytes = 1;
    // Along with the limit of one byte above, this makes each whole file start its own flush,
    // without the batch holding back to wait for several.
    app.downloadBatch.limits.flushesPerWait = 0;
    // Runs at each status line, so when the next file begins. Waiting here for the flush under way
    // fixes the order: by then it has ended, and its rename falls into the transfer that follows.
    // Without the wait the disk's speed would decide. At the first line there is no flush yet.
    reports.atStatus = [&] {
        if (app.downloadBatch.placingFlush) {
            EXPECT_EQ(WaitFlushVolume(app.downloadBatch.placingFlush.get(), 10'000), 1);
        }
    };
    std::vector<std::string> placedWhile;
    // Pairs each outcome with the line shown at that time, which reveals during which file's
    // transfer the earlier one was put in place.
    reports.atFileOutcome = [&](const Outcome& outcome) {
        placedWhile.push_back(outcome.path + " during " + reports.statuses.back());
    };
    server.holdHalfway("share/game/a3.lha");
    person.stopAt = "3 of 5: game/a3.lha";
    // The last of the three outcomes recorded is a3's own stop. a1 and a2 had their outcomes
    // before it, so the stop finds them dealt with and the count says 2 downloaded.
    EXPECT_EQ(downloadChanged(app, *app.tree), -1);
    EXPECT_EQ(placedWhile, (std::vector<std::string>{"game/a1.lha during 2 of 5: game/a2.lha",
                                                     "game/a2.lha during 3 of 5: game/a3.lha",
                                                     "game/a3.lha during 3 of 5: game/a3.lha"}));
    EXPECT_EQ(mirrorFileText("game/a2.lha"), std::string(20, 'n'));
    EXPECT_EQ(statusText(), "Stopped at 3 of 5: game/a3.lha, nothing kept; 2 downloaded");
}

// Stop pressed while the batch puts its last files in place stops nothing: every whole file
// reaches its name, in slices with the window's event rounds between them.
TEST_F(BatchTest, AStopWhileTheLastFilesArePutInPlaceLeavesEveryWholeFileAtItsName) {
    layOutFive();
    // One file per slice makes the batch return to the window after each file, which gives Stop as
    // many chances as possible to interrupt.
    app.downloadBatch.limits.filesPerSlice = 1;
    int roundsWhilePlacing = 0;
    // Answers "no stop" while files are still being fetched and "stop" in every round after that.
    // Stop is thus asked for again and again, but only in the phase that must not give in to it.
    reports.stopAtProgress = [&] {
        if (app.downloadBatch.open) return false;
        ++roundsWhilePlacing;
        return true;
    };
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    // Five files in slices of one have four gaps between them, and each gap needs at least one
    // round of the window's events.
    EXPECT_GE(roundsWhilePlacing, 4) << "one at least between each two of the five files";
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "game/a" + std::to_string(i) + ".lha";
        EXPECT_EQ(mirrorFileText(path), std::string(i == 3 ? 40000 : 20, 'n')) << path;
    }
    std::vector<std::string> onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(mirror + "/game")) onDisk.push_back(entry.path().filename());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, (std::vector<std::string>{"a1.lha", "a2.lha", "a3.lha", "a4.lha", "a5.lha"}));
    EXPECT_EQ(statuses(), (std::vector<EntryStatus>{EntryStatus::Equal, EntryStatus::Equal, EntryStatus::Equal,
                                                    EntryStatus::Equal, EntryStatus::Equal, EntryStatus::New}));
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Downloaded: game/a1.lha 20", "Downloaded: game/a2.lha 20",
                                                       "Downloaded: game/a3.lha 40000", "Downloaded: game/a4.lha 20",
                                                       "Downloaded: game/a5.lha 20"}));
    EXPECT_EQ(statusText(), "Downloaded 5 of 5 files");
}

// The order is that of the tree, with each archive directly followed by its readme. The readmes of
// a1 to a5 are taken too: they are New in their own right, although their archives are merely
// Changed.
TEST_F(BatchTest, DownloadNewAndChangedTakesNewFilesAndMissingReadmesTooInTreeOrder) {
    layOutFive();
    EXPECT_EQ(downloadNewAndChanged(app, *app.tree), 1);
    std::vector<std::string> expected;
    for (const char* name : {"a1", "a2", "a3", "a4", "a5", "fresh"}) {
        expected.push_back(std::string("share/game/") + name + ".lha");
        expected.push_back(std::string("share/game/") + name + "_lha.readme");
    }
    EXPECT_EQ(fileRequests(), expected);
    EXPECT_EQ(statuses(), std::vector<EntryStatus>(6, EntryStatus::Equal));
    EXPECT_EQ(mirrorFileText("game/fresh_lha.readme"), "fresh");
    EXPECT_EQ(statusText(), "Downloaded 12 of 12 files");
}

// Another caller can ask for the list without starting a batch. It has to agree with what the
// batch takes, or the number announced would differ from the number fetched: 5 with false, 12 with
// true, ending with the readme of fresh.lha.
TEST_F(BatchTest, TheFilesToDownloadAreThoseTheBatchTakes) {
    layOutFive();
    std::vector<std::string> changed, all;
    for (RepoEntry* entry : filesToDownload(*app.tree, false)) changed.push_back(entryPath(*entry));
    for (RepoEntry* entry : filesToDownload(*app.tree, true)) all.push_back(entryPath(*entry));
    EXPECT_EQ(changed, (std::vector<std::string>{"game/a1.lha", "game/a2.lha", "game/a3.lha", "game/a4.lha", "game/a5.lha"}));
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(all.back(), "game/fresh_lha.readme");
}

// The one archive is New, not Changed, so Download Changed finds an empty list. That is a
// completed batch, which returns 1 and says so instead of counting "0 of 0".
TEST_F(BatchTest, NothingToDownloadSaysSo) {
    server.serve("share/FULLINDEX.readme", "game x.lha 10 : x\n");
    ASSERT_EQ(refreshMirror(app), 1);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(statusText(), "Nothing to download");
}

// The readme beside an archive that is not on disk is Changed by the comparison, but it comes with
// its archive (Download New and Changed), not by itself every time.
TEST_F(EntryCommandsTest, DownloadChangedFetchesNoReadmeForAnArchiveNorOneBesideAMissingArchive) {
    // Two readmes lie in the mirror. Foo's archive is there with the right size, while Gone's
    // archive is missing; neither readme is to be fetched by Download Changed.
    writeMirrorFile("game/Foo.lha", 10);
    writeMirrorFile("game/Foo_lha.readme", 5);
    server.serve("share/FULLINDEX.readme", "game Foo.lha 10 : same size\ngame Gone.lha 5 : not here\n");
    writeMirrorFile("game/Gone_lha.readme", 3);
    // Served on purpose: a mistaken request would succeed and replace the three bytes on disk, so
    // the last check would show it.
    server.serve("share/game/Gone_lha.readme", "readme");
    ASSERT_EQ(refreshMirror(app), 1);
    // The premise of the test: by its status alone this readme would belong to the batch.
    ASSERT_EQ(entryAt("game/Gone_lha.readme")->status, EntryStatus::Changed);
    setControlsBusy(windows);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(fileRequests(), std::vector<std::string>{});
    EXPECT_EQ(entryAt("game/Gone_lha.readme")->status, EntryStatus::Changed);
    EXPECT_EQ(mirrorFileText("game/Gone_lha.readme"), "xxx");
}

// A batch shows the tree again when it ends. If search results are on display, they have to stay
// on display and take the new colours too, instead of giving way to the full list.
TEST_F(EntryCommandsTest, DownloadChangedUnderSearchResultsLeavesEveryResultInItsEntrysColour) {
    refreshExample();
    server.serve("share/game/puzzle/Bar.lha", std::string(800, 'n'));
    openSearchWindow(windows);
    // Typed in small letters, found as Bar.lha: the search folds case on both sides.
    ASSERT_TRUE(tkTypeText(windows.searchTextGadget, "bar"));
    runSearch(windows, *app.tree);
    ASSERT_EQ(rowOf("Bar.lha").pen, windows.changedPen);
    // Closes the search window, but the results stay in the main list, since closing touches just
    // the window and its signal mask.
    setControlsBusy(windows);
    EXPECT_EQ(downloadChanged(app, *app.tree), 1);
    EXPECT_EQ(tkAttachedList(windows.listGadget), windows.searchList.get());
    EXPECT_EQ(rowOf("Bar.lha").pen, windows.equalPen);
}

// ---- Delete Obsolete ----------------------------------------------------------------------------

TEST_F(EntryCommandsTest, DeleteObsoleteDeletesObsoleteFilesOnlyAndCountsWhatCannotBeDeleted) {
    // Together with Old.lha from the example this makes four obsolete files: an archive, its
    // readme, an archive in a directory the index does not know, and one at the root. The empty
    // directory is there to show that directories are left standing.
    writeMirrorFile("game/puzzle/Old_lha.readme", 30);
    writeMirrorFile("stray/Gone.lha", 10);
    writeMirrorFile("Loose.lha", 10);
    std::filesystem::create_directories(std::filesystem::path(mirror) / "empty");
    refreshExample();
    // Old.lha turns into a directory with content: the system refuses to delete it as a file.
    std::filesystem::remove(std::filesystem::path(mirror) / "game/puzzle/Old.lha");
    // Swapped after the refresh, so the tree still takes Old.lha for a file. That makes one
    // deletion fail while the other three go through.
    writeMirrorFile("game/puzzle/Old.lha/held", 1);

    deleteObsolete(app, *app.tree);

    EXPECT_FALSE(mirrorHas("game/puzzle/Old_lha.readme"));
    EXPECT_FALSE(mirrorHas("stray/Gone.lha"));
    EXPECT_FALSE(mirrorHas("Loose.lha"));
    EXPECT_EQ(entryAt("game/puzzle/Old_lha.readme"), nullptr);
    EXPECT_EQ(entryAt("stray/Gone.lha"), nullptr);
    EXPECT_EQ(entryAt("Loose.lha"), nullptr);
    // What could not be deleted stays listed as Obsolete.
    ASSERT_NE(entryAt("game/puzzle/Old.lha"), nullptr);
    EXPECT_EQ(entryAt("game/puzzle/Old.lha")->status, EntryStatus::Obsolete);
    EXPECT_EQ(rowOf("Old.lha").pen, windows.obsoletePen);
    // Directories stay, even Obsolete or empty ones; other statuses are not touched.
    for (const char* kept : {"stray", "empty", "game/puzzle/Foo.lha", "game/puzzle/Foo_lha.readme", "game/puzzle/Bar.lha"})
        EXPECT_TRUE(mirrorHas(kept)) << kept;
    ASSERT_NE(entryAt("stray"), nullptr);
    ASSERT_NE(entryAt("empty"), nullptr);
    // Old_lha.readme, Gone.lha and Loose.lha are moved; Old.lha is the one that could not be. The
    // readme counts as a file here.
    EXPECT_EQ(statusText(), "Moved 3 files to the trash; 1 could not be moved");
    EXPECT_EQ(std::count(reports.files.begin(), reports.files.end(), "Could not move game/puzzle/Old.lha to the trash"), 1);
    EXPECT_EQ(windows.counts.obsolete, 1);
    // In the trash, whole, each with the info that restores it.
    EXPECT_EQ(fileText(trash + "/files/Old_lha.readme"), std::string(30, 'x'));
    EXPECT_EQ(fileText(trash + "/files/Gone.lha"), std::string(10, 'x'));
    EXPECT_EQ(fileText(trash + "/files/Loose.lha"), std::string(10, 'x'));
    // The info beside each trashed file records where it came from; without the full original path
    // a desktop could not put it back.
    EXPECT_NE(fileText(trash + "/info/Gone.lha.trashinfo").find("\nPath=" + mirror + "/stray/Gone.lha\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(trash + "/files/Old.lha"));
}

// After the refresh, and before the delete, a directory of the mirror is swapped for a link to one
// outside that holds a file of the same name: the delete re-checks and leaves it alone.
TEST_F(EntryCommandsTest, DeleteObsoleteNeverDeletesThroughALinkThatLeadsOut) {
    // Uses two links to the same outside directory: one made before the refresh, which the scan
    // must not follow, and one that replaces a real directory after it, which just the check at
    // deletion can catch.
    writeMirrorFile("stray/Gone.lha", 10);
    writeMirrorFile("Loose.lha", 10);
    const std::filesystem::path outside = std::filesystem::path(mirror).parent_path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "Gone.lha") << "precious";
    std::filesystem::create_directory_symlink(outside, std::filesystem::path(mirror) / "elsewhere");
    refreshExample();
    // The scan left out the link that leads outside, so nothing behind it could become Obsolete.
    EXPECT_EQ(entryAt("elsewhere"), nullptr);
    // From here the entry for stray/Gone.lha is out of date: its path now leads through a link to
    // the outside file of the same name. A delete relying on the tree alone would remove that
    // file.
    std::filesystem::remove_all(std::filesystem::path(mirror) / "stray");
    std::filesystem::create_directory_symlink(outside, std::filesystem::path(mirror) / "stray");

    deleteObsolete(app, *app.tree);
    EXPECT_TRUE(std::filesystem::exists(outside / "Gone.lha"));
    EXPECT_FALSE(mirrorHas("Loose.lha"));
    // The entry stays listed as Obsolete, because nothing was deleted for it.
    ASSERT_NE(entryAt("stray/Gone.lha"), nullptr);
    EXPECT_EQ(entryAt("stray/Gone.lha")->status, EntryStatus::Obsolete);
}

// A partial file is worth keeping as long as the index still wants its archive and the copy on
// disk is not that archive. Bar.lha is Changed, so its partial file stays; Vanished.lha and
// Loose.lha are not in the index, so nothing would ever resume theirs.
TEST_F(EntryCommandsTest, DeleteObsoleteTakesThePartialDownloadsOfFilesNoLongerInTheIndex) {
    writeMirrorFile("game/puzzle/" + partialFileName("Bar.lha"), 10);
    writeMirrorFile("game/puzzle/" + partialInfoName("Bar.lha"), 10);
    writeMirrorFile("game/puzzle/" + partialFileName("Vanished.lha"), 10);
    writeMirrorFile("game/puzzle/" + partialInfoName("Vanished.lha"), 10);
    writeMirrorFile(partialFileName("Loose.lha"), 10);
    refreshExample();
    EXPECT_EQ(entryAt("game/puzzle/" + partialFileName("Bar.lha")), nullptr) << "partial files are never entries";
    deleteObsolete(app, *app.tree);
    EXPECT_TRUE(mirrorHas("game/puzzle/" + partialFileName("Bar.lha"))) << "Bar.lha is Changed: kept to resume";
    EXPECT_TRUE(mirrorHas("game/puzzle/" + partialInfoName("Bar.lha")));
    EXPECT_FALSE(mirrorHas("game/puzzle/" + partialFileName("Vanished.lha")));
    EXPECT_FALSE(mirrorHas("game/puzzle/" + partialInfoName("Vanished.lha")));
    EXPECT_FALSE(mirrorHas(partialFileName("Loose.lha")));
    // The one file is Old.lha. An info file belongs to its partial file and is not counted, so
    // Vanished.lha with two files and Loose.lha with one make 2.
    EXPECT_EQ(statusText(), "Moved 1 file to the trash and deleted 2 unfinished downloads");
    EXPECT_FALSE(std::filesystem::exists(trash + "/files/" + partialFileName("Vanished.lha")))
        << "the program's own partial files go for good";
}

// The number in the question has to match what is then deleted. Bar.lha is Changed and can be
// resumed, so its partial file is in neither.
TEST_F(EntryCommandsTest, TheQuestionAndTheOutcomeCountTheUnfinishedDownloadsOfObsoleteAndOfWholeFiles) {
    writeMirrorFile("game/puzzle/" + partialFileName("Old.lha"), 4800);
    writeMirrorFile("game/puzzle/" + partialInfoName("Old.lha"), 60);
    // Foo.lha is whole on disk (Equal): nothing will resume its partial file.
    writeMirrorFile("game/puzzle/" + partialFileName("Foo.lha"), 300);
    writeMirrorFile("game/puzzle/" + partialFileName("Bar.lha"), 100);
    writeMirrorFile("game/puzzle/" + partialInfoName("Bar.lha"), 60);
    refreshExample();
    // Two partial files count: 4800 bytes for Old.lha and 300 for Foo.lha, together 5100. The 60
    // bytes of info are not added.
    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirror + "/");
    EXPECT_EQ(obsolete.unfinished.count, 2);
    EXPECT_EQ(obsolete.unfinished.bytes, 5100);
    // The share is counted in archives: Old.lha is one of three on disk, hence 33 %. Its 300 bytes
    // and the 5.1 KB of partial files are given apart, and the last line says which of them can be
    // brought back.
    EXPECT_EQ(deleteObsoleteQuestion(obsolete, mirror + "/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n1 file, 33 % of the mirror, 300 "
              "bytes, and 2 unfinished downloads, 5.1 KB, in " + mirror +
                  "/\nThe files go to the trash; the unfinished downloads are deleted.");
    deleteObsolete(app, *app.tree);
    EXPECT_EQ(statusText(), "Moved 1 file to the trash and deleted 2 unfinished downloads");
    for (const char* gone : {"Old.lha", "Foo.lha"}) {
        EXPECT_FALSE(mirrorHas("game/puzzle/" + partialFileName(gone))) << gone;
        EXPECT_FALSE(mirrorHas("game/puzzle/" + partialInfoName(gone))) << gone;
    }
    EXPECT_TRUE(mirrorHas("game/puzzle/" + partialFileName("Bar.lha")));
    EXPECT_TRUE(mirrorHas("game/puzzle/" + partialInfoName("Bar.lha")));

    // Unfinished downloads alone are something to delete too.
    const ObsoleteFiles onlyUnfinished{0, 0, {1, 4'800'000}};
    EXPECT_TRUE(anythingToDelete(onlyUnfinished));
    EXPECT_FALSE(anythingToDelete(ObsoleteFiles{}));
    EXPECT_EQ(deleteObsoleteQuestion(onlyUnfinished, "/home/me/mirror/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n1 unfinished download, 4.8 MB, "
              "in /home/me/mirror/");
}

// "game2" leads to "game": the scan lists game's files a second time below game2, where the index
// names none of them, so they are Obsolete there; deleting them would delete game's own files.
TEST_F(EntryCommandsTest, DeleteObsoleteNeverDeletesAFileReachedThroughALinkInsideTheMirror) {
    writeMirrorFile("Loose.lha", 10);
    writeMirrorFile("game/puzzle/" + partialFileName("Bar.lha"), 10);
    // The target is relative, so the link stays inside the mirror. The scan follows such a link,
    // unlike one that leads out, and this is how the second set of entries comes about.
    std::filesystem::create_directory_symlink("game", std::filesystem::path(mirror) / "game2");
    refreshExample();
    ASSERT_NE(entryAt("game2/puzzle/Foo.lha"), nullptr);
    EXPECT_EQ(entryAt("game2/puzzle/Foo.lha")->status, EntryStatus::Obsolete);

    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirror + "/");
    // Old.lha and Loose.lha. The entries below game2 are Obsolete by status but are left out,
    // since the same files are already counted below game.
    EXPECT_EQ(obsolete.files, 2) << "the question counts only what lies where it is seen";
    EXPECT_EQ(obsolete.unfinished.count, 0) << "game's partial file, seen as game2's, is not game2's to delete";
    deleteObsolete(app, *app.tree);
    // The three files below game must be whole, because deleting by way of game2 would have
    // removed these very files.
    EXPECT_EQ(mirrorFileText("game/puzzle/Foo.lha"), std::string(1000, 'x'));
    EXPECT_EQ(mirrorFileText("game/puzzle/Foo_lha.readme"), std::string(200, 'x'));
    EXPECT_EQ(mirrorFileText("game/puzzle/Bar.lha"), std::string(700, 'x'));
    EXPECT_FALSE(mirrorHas("game/puzzle/Old.lha"));
    EXPECT_FALSE(mirrorHas("Loose.lha"));
    EXPECT_TRUE(mirrorHas("game/puzzle/" + partialFileName("Bar.lha"))) << "game2's Bar.lha is Obsolete, game's is not";
    for (const char* kept : {"game2/puzzle/Foo.lha", "game2/puzzle/Foo_lha.readme", "game2/puzzle/Bar.lha"}) {
        ASSERT_NE(entryAt(kept), nullptr) << kept;
        EXPECT_EQ(entryAt(kept)->status, EntryStatus::Obsolete) << kept;
    }
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Moved to the trash: game/puzzle/Old.lha", "Moved to the trash: Loose.lha"}))
        << "what is seen through the link is left alone, neither deleted nor a failure";
    EXPECT_EQ(statusText(), "Moved 2 files to the trash");
    EXPECT_EQ(windows.counts.obsolete, 0) << "the status line counts no second path to a file counted where it lies";
}

// Each file gets a status line before it is deleted and an outcome after it, both in the order of
// the walk.
TEST_F(EntryCommandsTest, DeleteObsoleteNamesEachFileInTheStatusLineWhileItRuns) {
    writeMirrorFile("Loose.lha", 10);
    writeMirrorFile("game/Gone.lha", 10);
    refreshExample();
    // refreshExample clears what the person saw, but not this list, which still holds the
    // refresh's lines.
    reports.statuses.clear();
    deleteObsolete(app, *app.tree);
    // Directories come first, so the root level's own file is the last one deleted.
    EXPECT_EQ(reports.statuses, (std::vector<std::string>{"Deleting: game/puzzle/Old.lha", "Deleting: game/Gone.lha",
                                                          "Deleting: Loose.lha"}));
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Moved to the trash: game/puzzle/Old.lha",
                                                       "Moved to the trash: game/Gone.lha", "Moved to the trash: Loose.lha"}));
    EXPECT_EQ(statusText(), "Moved 3 files to the trash");
}

// With the index refused, the refresh returns 0 but leaves a tree made from the disk, so the
// command can still be called. Its list is empty for want of a comparison, and "Nothing to
// download" by itself would wrongly sound as if the mirror were up to date.
TEST_F(EntryCommandsTest, ABatchAfterARefreshThatCouldNotCompareSaysSoInsteadOfNothingToDo) {
    layOutExample();
    server.answerStatus("share/FULLINDEX.readme", 404);
    dosCaptureConsole(true);
    ASSERT_EQ(refreshMirror(app), 0);
    dosCaptureConsole(false);
    downloadNewAndChanged(app, *app.tree);
    EXPECT_EQ(statusText(), "Nothing to download: the mirror was not compared with the server's index");
}

// What is obsolete follows from the index. Without one there is no ground to delete anything, so
// even Old.lha, which a full refresh marks Obsolete, has to stay.
TEST_F(EntryCommandsTest, DeleteObsoleteAfterARefreshThatStoppedEarlyDeletesNothingAndSaysWhy) {
    layOutExample();
    server.answerStatus("share/FULLINDEX.readme", 404);
    dosCaptureConsole(true);
    ASSERT_EQ(refreshMirror(app), 0);
    dosCaptureConsole(false);
    deleteObsolete(app, *app.tree);
    for (const char* kept : {"game/puzzle/Foo.lha", "game/puzzle/Foo_lha.readme", "game/puzzle/Bar.lha", "game/puzzle/Old.lha"})
        EXPECT_TRUE(mirrorHas(kept)) << kept;
    EXPECT_EQ(statusText(), "Nothing deleted: the mirror was not compared with the server's index");
}

// Rows hold pointers to entries, and this command releases entries. The rows of both lists must be
// gone before that, or a search row would point to released memory. The search list is therefore
// empty afterwards, and nothing is selected.
TEST_F(EntryCommandsTest, DeleteObsoleteReleasesNoEntryThatASearchRowStillShows) {
    refreshExample();
    openSearchWindow(windows);
    tkTypeText(windows.searchTextGadget, "old");
    runSearch(windows, *app.tree);
    // Makes sure the search did find Old.lha; an empty list from the start would prove nothing.
    ASSERT_FALSE(IsListEmpty(windows.searchList.get()));
    deleteObsolete(app, *app.tree);
    EXPECT_TRUE(IsListEmpty(windows.searchList.get()));
    EXPECT_EQ(selectedEntry(windows), nullptr);
}

// Gone.lha with 5600 bytes and Old.lha with 300 make 5900, shown as 5.9 KB in steps of 1000. With
// Foo.lha and Bar.lha there are four archives, so two of them are 50 %.
TEST_F(EntryCommandsTest, TheQuestionBeforeDeletingGivesCountSizeAndDirectory) {
    writeMirrorFile("stray/Gone.lha", 5600);
    refreshExample();
    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirror + "/");
    EXPECT_EQ(obsolete.files, 2);
    EXPECT_EQ(obsolete.bytes, 5900);
    EXPECT_EQ(obsolete.mirrorArchives, 4);
    EXPECT_EQ(deleteObsoleteQuestion(obsolete, mirror + "/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n2 files, 50 % of the mirror, "
              "5.9 KB, in " + mirror + "/\nThey go to the trash.");
    // 1234 of 4000 is 30.85 %, which is rounded to 31 and not cut to 30.
    EXPECT_EQ(deleteObsoleteQuestion(ObsoleteFiles{1234, 5600000000LL, {}, 0, 4000}, "/home/me/mirror/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n1,234 files, 31 % of the "
              "mirror, 5.6 GB, in /home/me/mirror/\nThey go to the trash.");
}

// Of 61 archives, the index lists 1: the question says how much of the mirror that is, and warns.
TEST_F(EntryCommandsTest, AQuestionAboutMostOfTheMirrorWarnsOfABadIndex) {
    // The values are files, bytes, unfinished downloads, readmes and archives in the mirror. 60 of
    // 61 gives 98 %. The share is taken from the archives alone, so the 60 readmes do not raise
    // it.
    EXPECT_EQ(deleteObsoleteQuestion(ObsoleteFiles{60, 9'200'000, {}, 60, 61}, "/m/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n60 files and 60 readmes, 98 % "
              "of the mirror, 9.2 MB, in /m/\nThey go to the trash.\n\nWarning: that is more than half of the mirror, "
              "which looks like a bad index rather than a clean-up.");
    // 31 of 61 is just over half, 50.8 %, shown as 51 %, and already brings the warning. The
    // question for good carries the reason why the trash is not available, as the caller passes it
    // in.
    EXPECT_EQ(deleteForGoodQuestion(ObsoleteFiles{31, 3100, {}, 0, 61}, "/m/", "the trash cannot be written"),
              "No trash can take the obsolete files: the trash cannot be written.\nDelete them for good? They cannot be "
              "brought back.\n\n31 files, 51 % of the mirror, 3.1 KB, in /m/\n\nWarning: that is more than half of "
              "the mirror, which looks like a bad index rather than a clean-up.");
    // Exactly half is no warning.
    EXPECT_EQ(deleteObsoleteQuestion(ObsoleteFiles{2, 20, {}, 0, 4}, "/m/").find("Warning"), std::string::npos);
}

// The status line says "Obsolete: 1" for Old.lha; its readme goes with it, and the question says so
// without counting it as a second archive.
TEST_F(EntryCommandsTest, TheQuestionCountsTheArchivesTheStatusLineCounts) {
    // The readme is Obsolete like its archive and goes with it, so its 20 bytes are added to the
    // 300, while the number of files stays 1 and the share one archive in three.
    writeMirrorFile("game/puzzle/Old_lha.readme", 20);
    refreshExample();
    EXPECT_EQ(windows.counts.obsolete, 1);
    const ObsoleteFiles obsolete = countObsoleteFiles(*app.tree, mirror + "/");
    // Compares the two counts with each other and not with a number, since they are made in
    // different places and a person sees both.
    EXPECT_EQ(obsolete.files, windows.counts.obsolete);
    EXPECT_EQ(deleteObsoleteQuestion(obsolete, mirror + "/"),
              "Are you sure? This will delete all obsolete files from your hard disk\n\n1 file and 1 readme, 33 % of "
              "the mirror, 320 bytes, in " + mirror + "/\nThey go to the trash.");
}

// Another program's dot files and folders are no part of the mirror: never listed, counted or deleted.
TEST_F(EntryCommandsTest, DotFilesAndFoldersAreNeitherListedNorDeleted) {
    // One dot file inside a listed directory, one ordinary name inside a dot directory, and one
    // dot file at the root. The second matters because its own name has no dot: the whole
    // directory has to be skipped.
    writeMirrorFile("game/puzzle/.directory", 40);
    writeMirrorFile(".hidden/Thing.lha", 50);
    writeMirrorFile(".Loose.lha", 60);
    refreshExample();
    EXPECT_EQ(entryAt("game/puzzle/.directory"), nullptr);
    EXPECT_EQ(entryAt(".hidden"), nullptr);
    EXPECT_EQ(entryAt(".Loose.lha"), nullptr);
    // Old.lha alone. Had the dot files been scanned they would be Obsolete, as the index names
    // none of them.
    EXPECT_EQ(countObsoleteFiles(*app.tree, mirror + "/").files, 1);
    deleteObsolete(app, *app.tree);
    EXPECT_EQ(statusText(), "Moved 1 file to the trash");
    for (const char* kept : {"game/puzzle/.directory", ".hidden/Thing.lha", ".Loose.lha"}) EXPECT_TRUE(mirrorHas(kept)) << kept;
    EXPECT_FALSE(mirrorHas("game/puzzle/Old.lha"));
}

// The trash is the default; this passes the other way explicitly. The outcomes then say "Deleted"
// instead of "Moved to the trash", and the trash directory is not even created.
TEST_F(EntryCommandsTest, DeleteObsoleteForGoodLeavesTheTrashEmpty) {
    writeMirrorFile("stray/Gone.lha", 10);
    refreshExample();
    deleteObsolete(app, *app.tree, Removal::ForGood);
    EXPECT_FALSE(mirrorHas("stray/Gone.lha"));
    EXPECT_FALSE(mirrorHas("game/puzzle/Old.lha"));
    EXPECT_EQ(reports.files, (std::vector<std::string>{"Deleted: game/puzzle/Old.lha", "Deleted: stray/Gone.lha"}));
    EXPECT_EQ(statusText(), "Deleted 2 files");
    EXPECT_FALSE(std::filesystem::exists(trash));
}

// ---- Open and Readme hand the file to "wbrun" -------------------------------------------------

struct WbrunCase {
    const char* name;
    Command command;
    const char* row;
    const char* opened;  // below the mirror
    // The exact requests expected, in order. Empty means that the file is opened from the disk
    // without asking the server.
    std::vector<std::string> fetched;
    // Whether a pause is expected before the opener starts, which is so in the cases that fetch
    // something.
    bool pause;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WbrunCase& testCase, std::ostream* out) { *out << testCase.name; }

// Equal and Obsolete files are opened as they lie on disk. New and Changed archives are fetched
// first, together with their readme. The readme command fetches the readme alone and opens that
// instead of the archive.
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

// Both archives and both readmes are served in every case, so the list of requests shows what the
// command chose to fetch and not what happened to be available.
TEST_P(WbrunTest, RunsWbrunOnTheQuotedLocalPathAfterAnyTransfer) {
    const WbrunCase& c = GetParam();
    refreshExample();
    server.serve("share/util/arc/Baz.lha", std::string(50, 'b'));
    server.serve("share/game/puzzle/Bar.lha", std::string(800, 'b'));
    for (const char* path : {"share/util/arc/Baz_lha.readme", "share/game/puzzle/Bar_lha.readme"})
        server.serve(path, "content");
    ASSERT_TRUE(select(c.row));
    setControlsBusy(windows);
    dosRecordCommands();
    dosUseVirtualClock(true);

    c.command(app, selected());

    // Read before the virtual clock is switched off, while its count still belongs to this
    // command.
    const long long ticks = dosVirtualTicksWaited();
    dosUseVirtualClock(false);
    const std::string local = mirror + "/" + c.opened;
    ASSERT_EQ(dosRecordedCommands().size(), 1u);
    EXPECT_EQ(dosRecordedCommands()[0], "wbrun \"" + local + "\"");
    // Splitting the line again gives two words, although the mirror's path has a blank in it: the
    // quotes hold the path together as one argument.
    EXPECT_EQ(dosSplitCommandLine(dosRecordedCommands()[0]), (std::vector<std::string>{"wbrun", local}));
    EXPECT_EQ(fileRequests(), c.fetched);
    EXPECT_EQ(statusText(), std::string("Opened: ") + c.opened);
    // After a transfer at least 20 ticks pass before the opener starts. With nothing fetched there
    // must be no wait at all.
    if (c.pause)
        EXPECT_GE(ticks, 20);
    else
        EXPECT_EQ(ticks, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, WbrunTest, ::testing::ValuesIn(WBRUN_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Neither the archive nor its readme is served. The line must keep the reason for the failed
// download, and must not be overwritten by a message about opening.
TEST_F(EntryCommandsTest, OpenOfANewArchiveThatCannotBeFetchedOpensNothingAndSaysWhy) {
    refreshExample();
    ASSERT_TRUE(select("Baz.lha"));
    setControlsBusy(windows);
    dosRecordCommands();
    dosUseVirtualClock(true);
    dosCaptureConsole(true);
    openSelected(app, selected());
    dosCaptureConsole(false);
    dosUseVirtualClock(false);
    EXPECT_TRUE(dosRecordedCommands().empty());
    EXPECT_EQ(statusText(), "Download of util/arc/Baz.lha failed: Not found on the server");
}

// The opener runs on its own, so its success is not known when the command returns. The line first
// says "Opened" and is corrected later if the program ends with an error code.
TEST_F(EntryCommandsTest, TheOpenersFailureIsTheOutcome) {
    refreshExample();
    ASSERT_TRUE(select("Foo.lha"));
    struct OpenerCase {
        LONG returnCode;
        const char* status;
    };
    const OpenerCase cases[] = {
        {3, "Could not open game/puzzle/Foo.lha: no program opens this kind of file"},
        {2, "Could not open game/puzzle/Foo.lha: the file is not there"},
        {0, "Opened: game/puzzle/Foo.lha"},
    };
    for (const OpenerCase& c : cases) {
        SCOPED_TRACE(c.returnCode);
        // The recorded command does not really run; it is treated as a program that ends with this
        // code.
        dosRecordCommands(c.returnCode);
        openSelected(app, selected());
        // The opener returns at once; its end comes later.
        EXPECT_EQ(statusText(), "Opened: game/puzzle/Foo.lha");
        // Collects the openers that have ended and turns their codes into outcomes. One that ended
        // is taken off the list whether or not it succeeded, so it is not reported twice.
        reportEndedOpeners(app);
        EXPECT_EQ(statusText(), c.status);
        EXPECT_TRUE(app.openers.empty());
    }
    // Here -1 stands for a program that did not start at all. That is known at once, so the
    // command itself reports it and no opener is left to wait for.
    dosRecordCommands(-1);
    openSelected(app, selected());
    EXPECT_EQ(statusText(), "Could not open game/puzzle/Foo.lha: the opener could not be started");
    EXPECT_TRUE(app.openers.empty());
    dosSetCommandRunner({});
}

// Inside quotes the platform's shell takes a star as its escape sign. A quote in the name must be
// written as *" and a star as **, or the name would end the argument early or lose its stars.
TEST_F(EntryCommandsTest, QuotesAndStarsInANameStayInsideTheOneArgument) {
    const std::string name = "Say \"hi\" *now*.lha";
    // The index does not list this name, so the entry is Obsolete and is opened from the disk
    // without a transfer.
    writeMirrorFile(name, 10);
    refreshExample();
    ASSERT_TRUE(select(name));
    dosRecordCommands();
    openSelected(app, selected());
    ASSERT_EQ(dosRecordedCommands().size(), 1u);
    EXPECT_EQ(dosRecordedCommands()[0], "wbrun \"" + mirror + "/Say *\"hi*\" **now**.lha\"");
    // Splitting undoes the escapes and must give back the original name, which checks the escaping
    // from the reader's side.
    EXPECT_EQ(dosSplitCommandLine(dosRecordedCommands()[0]), (std::vector<std::string>{"wbrun", mirror + "/" + name}));
}

// At the root the directory part is empty. Paths put together from directory and name must then
// have no leading or doubled slash, in the request, the local path, the status line and the
// opener's argument alike.
TEST_F(EntryCommandsTest, AnArchiveOfTheRootLevelIsFetchedAndOpenedWithoutADirectory) {
    // The line starts with a blank where the directory would stand, and that is how the index
    // places an archive at the top.
    server.serve("share/FULLINDEX.readme", " Top.lha 10 : at the top\n");
    server.serve("share/Top.lha", std::string(10, 't'));
    server.serve("share/Top_lha.readme", "top readme");
    ASSERT_EQ(refreshMirror(app), 1);
    forgetWhatTheRefreshShowed();
    ASSERT_TRUE(select("Top.lha"));
    setControlsBusy(windows);
    dosRecordCommands();
    dosUseVirtualClock(true);
    openSelected(app, selected());
    dosUseVirtualClock(false);
    EXPECT_EQ(fileRequests(), (std::vector<std::string>{"share/Top.lha", "share/Top_lha.readme"}));
    EXPECT_EQ(mirrorFileText("Top.lha"), std::string(10, 't'));
    EXPECT_EQ(mirrorFileText("Top_lha.readme"), "top readme");
    EXPECT_EQ(person.statusesSeen.front(), "Downloading: Top.lha");
    EXPECT_EQ(entryAt("Top.lha")->status, EntryStatus::Equal);
    EXPECT_EQ(dosRecordedCommands(), std::vector<std::string>{"wbrun \"" + mirror + "/Top.lha\""});
}

}  // namespace
