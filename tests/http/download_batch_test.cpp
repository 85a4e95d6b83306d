// A batch of downloads: whole files wait beside their targets and reach them together when the batch ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"
#include "repository/partial_file.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

class DownloadBatchTest : public TransferTest {};

TEST_F(DownloadBatchTest, TargetsKeepTheirEarlierFilesUntilTheBatchEndsAndThenAllChange) {
    ScriptServer server({{contentLengthResponse("new a")}, {contentLengthResponse("new b")},
                         {contentLengthResponse("", "404 Not Found")}, {contentLengthResponse("index")}});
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
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), "index");

    EXPECT_TRUE(endDownloadBatch(*app).empty());
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/c"), "old c");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dosTakeConsole(), "Not found\n");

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
    const std::vector<TransferReport> failures = endDownloadBatch(*app);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].localPath, mirror.path() + "util/a");
    EXPECT_EQ(failures[0].code, TRANSFER_REPLACE_FAILED);
    EXPECT_EQ(dosTakeConsole(), "Could not replace file\n");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "new b");
    EXPECT_EQ(readFile(mirror.path() + "util/a/inside"), "a directory where the archive should be");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), (std::vector<std::string>{"a", "b"}));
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
    EXPECT_TRUE(endDownloadBatch(*app).empty());
    EXPECT_EQ(readFile(mirror.path() + "util/a"), "new a");
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "old b");
}

}  // namespace
