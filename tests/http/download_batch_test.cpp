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

class DownloadBatchTest : public TransferTest {};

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
    socketTestingSplitReads({static_cast<LONG>(stopped.size() - body.size()), 100});
    progressCalls().clear();
    stopAtProgressCall(1);
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), -1);
    endDownloadBatch(*app);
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
    // The step's flush is one call's work, its renames the next's.
    placeWaitingFilesWhenDue(*app);
    EXPECT_FALSE(readFile(mirror.path() + "util/a"));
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

// Fetches util/<name> in a batch as the batch does for a file whose successor needs no partial
// file looked for: the successor's request may go out while this answer arrives.
LONG fetchWithNext(AppContext& app, const char* name, const char* next) {
    app.downloadBatch.next = next ? std::optional<NextFile>(NextFile{"util", next}) : std::nullopt;
    return downloadFile(app, "util", name, recordProgress, false);
}

TEST_F(DownloadBatchTest, TheNextFileIsAskedForAheadOnTheSameConnectionAndEachAnswerReachesItsOwnFile) {
    // The first answer brings the second with it, as a fast server's does.
    ScriptServer server({{contentLengthResponse("new a") + contentLengthResponse("new b")},
                         {""},
                         {contentLengthResponse("new c")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(fetchWithNext(*app, "a", "b"), 1);
    EXPECT_EQ(fetchWithNext(*app, "b", "c"), 1);
    EXPECT_EQ(fetchWithNext(*app, "c", nullptr), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "new c");
    EXPECT_EQ(server.connectionCount(), 1u);
    const std::vector<std::string> requests = server.requests(3);
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i].rfind(std::string("GET /share/util/") + char('a' + i) + " ", 0), 0u) << requests[i];
}

TEST_F(DownloadBatchTest, AFileAskedForAheadOnAConnectionTheServerClosedIsAskedForAgain) {
    ScriptServer server({{contentLengthResponse("new a"), ScriptedAnswer::After::Close},
                         {contentLengthResponse("new b")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(fetchWithNext(*app, "a", "b"), 1);
    EXPECT_EQ(fetchWithNext(*app, "b", nullptr), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(server.connectionCount(), 2u);
}

TEST_F(DownloadBatchTest, AServerThatLeavesARequestSentAheadUnansweredIsAskedOneAtATime) {
    transferLimits().idleMilliseconds = 300;
    ScriptServer server({{contentLengthResponse("new a")}, {""}, {contentLengthResponse("new b")},
                         {contentLengthResponse("new c")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(fetchWithNext(*app, "a", "b"), 1);
    EXPECT_EQ(fetchWithNext(*app, "b", "c"), 1);
    EXPECT_EQ(fetchWithNext(*app, "c", nullptr), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "new c");
    EXPECT_FALSE(app->downloadBatch.next) << "cleared at the end";
    const std::vector<std::string> requests = server.requests(4);
    ASSERT_EQ(requests.size(), 4u) << "a, b ahead, b again, and c only once b has arrived";
    EXPECT_EQ(requests[3].rfind("GET /share/util/c ", 0), 0u) << requests[3];
}

// An answer on its way to one request must never be written into another file.
TEST_F(DownloadBatchTest, AConnectionWithAnotherFileAskedForAheadIsNotUsed) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("meant for b")},
                         {contentLengthResponse("new c")}, {contentLengthResponse("new b, resumed")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    beginDownloadBatch(*app);
    EXPECT_EQ(fetchWithNext(*app, "a", "b"), 1);
    EXPECT_EQ(fetchWithNext(*app, "c", nullptr), 1);
    // A job that may resume asks again, with its own request, on a connection of its own.
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress, true), 1);
    endDownloadBatch(*app);
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "new c");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b, resumed");
}

TEST(BatchStepTest, AStepIsDueOnceItsFilesWaitedLongEnoughOrHoldEnoughBytes) {
    using std::chrono::milliseconds;
    struct StepCase {
        const char* name;
        QUAD waitingBytes;       // -1: no file waits
        milliseconds waited;
        milliseconds lastFlush;
        bool due;
    };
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
    const BatchClock::time_point start{};
    for (const StepCase& c : cases) {
        DownloadBatch batch;
        if (c.waitingBytes >= 0) batch.files.push_back({"util", "/m/util/", "t", c.waitingBytes});
        batch.waitingBytes = std::max<QUAD>(c.waitingBytes, 0);
        batch.firstWaitingSince = start;
        batch.lastFlush = c.lastFlush;
        EXPECT_EQ(batchStepDue(batch, start + c.waited), c.due) << c.name;
    }
}

}  // namespace
