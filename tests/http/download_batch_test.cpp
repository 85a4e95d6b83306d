// A batch of downloads: whole files wait beside their targets and reach them in steps, each step after one flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"
#include "repository/partial_file.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

// Fetches files between beginDownloadBatch and endDownloadBatch and checks when each becomes
// visible under its own name. downloadFile leaves a whole body under its partial name beside the
// target; placeWaitingFilesWhenDue or the end of the batch moves it into place and queues a
// report, which takeSettledFiles collects. Other tests name a next file, whose request then goes
// out on the same connection while the present answer arrives, and follow what happens when the
// server closes, stays silent, or a different file is wanted. The last test checks the timing rule
// of a step with invented times and sizes.
class DownloadBatchTest : public TransferTest {};

// Taking the reports empties the queue, so a second call returns just what has settled since the
// first. The codes keep the order in which the files were fetched.
std::vector<TransferError> settledCodes(AppContext& app) {
    std::vector<TransferError> codes;
    for (const TransferReport& report : takeSettledFiles(app)) codes.push_back(report.code);
    return codes;
}

TEST_F(DownloadBatchTest, TargetsKeepTheirEarlierFilesUntilTheBatchEndsAndThenAllChange) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("new b")},
                         {contentLengthResponse("", "404 Not Found")}, {contentLengthResponse("util a 5 : index\n")}});
    TempDir mirror;
    writeFile(mirror.path() + "util/a", "old a");
    writeFile(mirror.path() + "util/c", "old c");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), 1);
    EXPECT_EQ(downloadFile(*app, "util", "c", recordProgress), 0);
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "old a");
    EXPECT_FALSE(readFile(mirror.path() + "util/b"));
    EXPECT_EQ(readFile(mirror.path() + "util/" + partialFileName("a")), "new a");
    // The index is never held back: the refresh reads it at once.
    EXPECT_EQ(downloadIndex(*app, recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), "util a 5 : index\n");

    endDownloadBatch(*app);
    EXPECT_EQ(settledCodes(*app), (std::vector<TransferError>{TRANSFER_OK, TRANSFER_OK}));
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "old c");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dosTakeConsole(), "util/c: Not found\n");

    // Once the batch has ended, a download is put in place at once again.
    ScriptServer later({{contentLengthResponse("at once")}});
    app->prefs->server = loopbackServer(later.port());
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "at once");
}

TEST_F(DownloadBatchTest, AFileThatCannotReplaceItsTargetIsReportedAndTheOthersArePlaced) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("new b")}});
    TempDir mirror;
    writeFile(mirror.path() + "util/a/inside", "a directory where the archive should be");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), 1);
    endDownloadBatch(*app);
    const std::vector<TransferReport> settled = takeSettledFiles(*app);
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].localPath, mirror.path() + "util/a");
    EXPECT_EQ(settled[0].code, TRANSFER_REPLACE_FAILED);
    EXPECT_EQ(settled[1].localPath, mirror.path() + "util/b");
    EXPECT_EQ(settled[1].code, TRANSFER_OK);
    EXPECT_EQ(dosTakeConsole(), "util/a: Could not replace file\n");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/a/inside"), "a directory where the archive should be");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), (std::vector<std::string>{"a", "b"}));
}

// A directory swapped for a link while the batch runs: its files stay where they were written,
// inside the mirror, and no rename reaches what the link leads to.
TEST_F(DownloadBatchTest, ALinkPutInPlaceOfADirectoryDuringTheBatchDivertsNoFile) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("new b")}});
    TempDir mirror, outside;
    writeFile(mirror.path() + "util/a", "old a");
    writeFile(outside.path() + partialFileName("a"), "not the program's");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    std::filesystem::rename(mirror.path() + "util", mirror.path() + "moved");
    std::filesystem::create_directory_symlink(outside.path(), mirror.path() + "util");
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(settledCodes(*app), (std::vector<TransferError>{TRANSFER_REPLACE_FAILED, TRANSFER_REPLACE_FAILED}));
    EXPECT_EQ(listDirectory(outside.path()), std::vector<std::string>{partialFileName("a")});
    EXPECT_EQ(readFile(outside.path() + partialFileName("a")), "not the program's");
    EXPECT_EQ(readFile(mirror.path() + "moved/a"), "old a");
    EXPECT_EQ(dosTakeConsole(), "util/a: Could not replace file\nutil/b: Could not replace file\n");
}

TEST_F(DownloadBatchTest, AStopKeepsTheFilesFetchedBeforeIt) {
    const std::string body(300, 's');
    const std::string stopped = contentLengthResponse(body);
    ScriptServer server({{contentLengthResponse("new a")}, {stopped}});
    TempDir mirror;
    writeFile(mirror.path() + "util/b", "old b");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    // The first read ends exactly where the headers end and the next brings 100 of the 300 body
    // bytes, so the stop falls in the middle of the body.
    socketTestingSplitReads({static_cast<LONG>(stopped.size() - body.size()), 100});
    // The download of a has already recorded progress calls. They have to go, so that call 1 is
    // the first one made for b.
    progressCalls().clear();
    stopAtProgressCall(1);
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), -1);
    endDownloadBatch(*app);
    // Only a has a report. The stopped b never became a waiting file, and its -1 has already told
    // the caller.
    EXPECT_EQ(settledCodes(*app), std::vector<TransferError>{TRANSFER_OK});
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "old b");
}

TEST_F(DownloadBatchTest, EachStepPutsTheFilesThatWaitInPlaceWhileTheBatchGoesOn) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("new b")},
                         {contentLengthResponse("new c")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    // Every whole file is a step of its own, however long the last flush took.
    app->downloadBatch.limits.bytes = 1;
    app->downloadBatch.limits.flushesPerWait = 0;
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    EXPECT_FALSE(readFile(mirror.path() + "util/a"));
    // A step begins with its flush, and its renames come at a call after the flush has ended.
    placeWaitingFilesWhenDue(*app);
    EXPECT_FALSE(readFile(mirror.path() + "util/a"));
    ASSERT_TRUE(app->downloadBatch.placingFlush);
    EXPECT_EQ(WaitFlushVolume(app->downloadBatch.placingFlush.get(), 10'000), 1);
    placeWaitingFilesWhenDue(*app);
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    const std::vector<TransferReport> first = takeSettledFiles(*app);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].localPath, mirror.path() + "util/a");
    EXPECT_EQ(first[0].code, TRANSFER_OK);
    EXPECT_EQ(first[0].bytes, 5);

    // The batch is still open: the next file waits again, and a step that is not due places nothing.
    app->downloadBatch.limits.bytes = 1'000'000;
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), 1);
    placeWaitingFilesWhenDue(*app);
    EXPECT_FALSE(readFile(mirror.path() + "util/b"));
    EXPECT_TRUE(takeSettledFiles(*app).empty());
    EXPECT_EQ(downloadFile(*app, "util", "c", recordProgress), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(settledCodes(*app), (std::vector<TransferError>{TRANSFER_OK, TRANSFER_OK}));
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "new c");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), (std::vector<std::string>{"a", "b", "c"}));
}

// Whole files waiting beside their targets as downloadFile leaves them in a batch: util/f1 to
// util/f<count>, each "new fN" over an "old fN" at its name.
std::vector<std::string> waitWholeFiles(AppContext& app, const std::string& mirror, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        const std::string name = "f" + std::to_string(i);
        writeFile(mirror + "util/" + name, "old " + name);
        writeFile(mirror + "util/" + partialFileName(name), "new " + name);
        addWaitingFile(app.downloadBatch, PendingFile{"util", mirror + "util/", name, QUAD(4 + name.size())});
        names.push_back(name);
    }
    return names;
}

// What the batch's end showed the window at each of its progress calls.
struct PlacementWatch {
    std::string mirror;
    std::vector<std::string> names;  // in the order they waited
    std::vector<size_t> placed;      // at each call: how many of them were at their names
    bool stop = false;               // the person presses Stop at every call
};

PlacementWatch& placementWatch() {
    static PlacementWatch watch;
    return watch;
}

LONG watchPlacement(TransferContext*, QUAD current, QUAD maximum) {
    PlacementWatch& watch = placementWatch();
    EXPECT_EQ(current, 0);
    EXPECT_EQ(maximum, -1);
    // The files reach their names in the order they waited, each its whole new self or still its old.
    size_t placed = 0;
    for (size_t i = 0; i < watch.names.size(); ++i) {
        const std::string& name = watch.names[i];
        const std::optional<std::string> text = readFile(watch.mirror + "util/" + name);
        if (placed == i && text == "new " + name) {
            ++placed;
        } else {
            EXPECT_EQ(text, "old " + name) << "at call " << watch.placed.size() + 1;
        }
    }
    watch.placed.push_back(placed);
    return watch.stop ? 1 : 0;
}

TEST_F(DownloadBatchTest, TheEndPutsManyWaitingFilesInPlaceASliceAtATimeWithEventRoundsBetween) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Stop pressed at every round" : "no Stop");
        TempDir mirror;
        auto app = makeApp(mirror.path(), loopbackServer(1));
        beginDownloadBatch(*app);
        app->downloadBatch.limits.filesPerSlice = 2;
        PlacementWatch& watch = placementWatch();
        watch = PlacementWatch{mirror.path(), waitWholeFiles(*app, mirror.path(), 7), {}, stop};
        endDownloadBatch(*app, watchPlacement);
        // Rounds came between slices of at most two files: after two, four and six.
        std::vector<size_t> rounds;
        for (size_t i = 0; i < watch.placed.size(); ++i) {
            if (i > 0) {
                EXPECT_LE(watch.placed[i] - watch.placed[i - 1], 2u) << "round " << i + 1;
            }
            if (rounds.empty() || rounds.back() != watch.placed[i]) rounds.push_back(watch.placed[i]);
        }
        EXPECT_EQ(rounds, (std::vector<size_t>{0, 2, 4, 6}));
        // The end, Stop or not, leaves every whole file at its name and nothing of the batch beside it.
        for (const std::string& name : watch.names) EXPECT_EQ(readFile(mirror.path() + "util/" + name), "new " + name);
        EXPECT_EQ(listDirectory(mirror.path() + "util"), watch.names);
        std::vector<std::string> settled;
        for (const TransferReport& report : takeSettledFiles(*app)) {
            EXPECT_EQ(report.code, TRANSFER_OK) << report.localPath;
            settled.push_back(report.localPath.substr(mirror.path().size()));
        }
        EXPECT_EQ(settled, (std::vector<std::string>{"util/f1", "util/f2", "util/f3", "util/f4", "util/f5", "util/f6",
                                                     "util/f7"}));
        EXPECT_EQ(dosTakeConsole(), "");
    }
}

// A file of the step under way fetched again has new bytes that the step's flush did not see:
// it waits for the next step, and is put in place once, with them.
TEST_F(DownloadBatchTest, AFileOfTheStepUnderWayFetchedAgainWaitsForTheNextStep) {
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(1));
    beginDownloadBatch(*app);
    app->downloadBatch.limits.filesPerSlice = 2;
    const std::vector<std::string> names = waitWholeFiles(*app, mirror.path(), 5);
    for (int call = 0; call < 1000 && takeSettledFiles(*app).empty(); ++call) ASSERT_TRUE(placeWaitingFiles(*app));
    EXPECT_EQ(readFile(mirror.path() + "util/f2"), "new f2");
    EXPECT_EQ(readFile(mirror.path() + "util/f3"), "old f3");
    writeFile(mirror.path() + "util/" + partialFileName("f4"), "newer f4");
    forgetWaitingFile(app->downloadBatch, mirror.path() + "util/f4");
    addWaitingFile(app->downloadBatch, PendingFile{"util", mirror.path() + "util/", "f4", 8});
    endDownloadBatch(*app);
    std::vector<std::string> settled;
    for (const TransferReport& report : takeSettledFiles(*app)) settled.push_back(report.localPath.substr(mirror.path().size()));
    EXPECT_EQ(settled, (std::vector<std::string>{"util/f3", "util/f5", "util/f4"}));
    EXPECT_EQ(readFile(mirror.path() + "util/f4"), "newer f4");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), names);
}

TEST(BatchStepTest, AStepIsDueOnceItsFilesWaitedLongEnoughOrHoldEnoughBytes) {
    using std::chrono::milliseconds;
    // For a step to be due, a file must be waiting, the wait must have lasted at least four times
    // the last flush, and either five seconds must have passed or enough bytes have gathered. The
    // flush rule holds for both reasons, which keeps a slow disk from spending its time on
    // flushes.
    struct StepCase {
        const char* name;
        QUAD waitingBytes;       // -1: no file waits
        milliseconds waited;
        milliseconds lastFlush;
        bool due;
    };
    // The pairs sit on either side of an edge. With a flush of 2000 ms the wait has to reach 4 *
    // 2000 = 8000, so 7000 is too early although it is past five seconds. With a flush of 100 ms,
    // 64'000'000 bytes must wait 400 ms, so 300 is too early.
    const StepCase cases[] = {
        {"nothing waits", -1, milliseconds(60000), milliseconds(0), false},
        {"young and small", 1000, milliseconds(4999), milliseconds(0), false},
        {"five seconds old", 1000, milliseconds(5000), milliseconds(0), true},
        {"many bytes at once", 64'000'000, milliseconds(0), milliseconds(0), true},
        {"a slow disk stretches the step", 1000, milliseconds(7000), milliseconds(2000), false},
        {"four flushes long", 1000, milliseconds(8000), milliseconds(2000), true},
        {"many bytes, right after a slow flush", 64'000'000, milliseconds(300), milliseconds(100), false},
        {"many bytes, four flushes on", 64'000'000, milliseconds(400), milliseconds(100), true},
    };
    // A fixed start and computed times replace the real clock, so that 4999 and 5000 ms can be
    // told apart exactly.
    const BatchClock::time_point start{};
    for (const StepCase& c : cases) {
        DownloadBatch batch;
        // The -1 leaves the list empty. The start time is set all the same, so the case with 60000
        // ms shows that an old time alone makes no step due.
        if (c.waitingBytes >= 0) batch.files.push_back({"util", "/m/util/", "t", c.waitingBytes});
        batch.waitingBytes = std::max<QUAD>(c.waitingBytes, 0);
        batch.firstWaitingSince = start;
        batch.lastFlush = c.lastFlush;
        EXPECT_EQ(batchStepDue(batch, start + c.waited), c.due) << c.name;
    }
}

}  // namespace
