// One connection for many files: kept while the server keeps it, every answer read to its end, a closed one replaced once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/download_jobs.h"
#include "platform/dos/dos_testing.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

using After = ScriptedAnswer::After;

class KeepAliveTest : public TransferTest {};

// What one scripted run left behind, for the tests to compare: a result per job in order, and what
// the server saw. Fewer connections than jobs means that one was reused.
struct JobsRun {
    std::vector<LONG> results;
    size_t connections = 0;
    std::vector<std::string> requests;
    std::string console;
};

// Runs jobs downloads, each of its own file, on one application record against the scripted answers.
JobsRun downloadEach(std::vector<ScriptedAnswer> answers, size_t jobs) {
    // Answers are used up in script order, one per request and not one per job, so a job that has
    // to ask twice takes two of them.
    ScriptServer server(std::move(answers));
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    JobsRun run;
    for (size_t job = 0; job < jobs; ++job)
        run.results.push_back(downloadFile(*app, "util", ("f" + std::to_string(job)).c_str(), recordProgress));
    // The record holds the kept connection, so dropping it closes that connection before the
    // server's counts are read.
    app.reset();
    run.connections = server.connectionCount();
    run.requests = server.requests();
    run.console = dosTakeConsole();
    return run;
}

// The script mixes the ways a body can end: by length, by chunks, by chunks with a trailer line,
// and empty. Whatever was left unread of one answer, such as "X-Sum: 1", would be taken for the
// start of the next.
TEST_F(KeepAliveTest, FilesFollowOneAnotherOnOneConnectionWhileTheServerKeepsIt) {
    const JobsRun run = downloadEach({{contentLengthResponse("first")},
                                  {chunkedResponse({"sec", "ond"})},
                                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nthird\r\n0\r\nX-Sum: 1\r\n\r\n"},
                                  {contentLengthResponse("")},
                                  {contentLengthResponse("fifth")}},
                                 5);
    EXPECT_EQ(run.results, (std::vector<LONG>{1, 1, 1, 1, 1}));
    EXPECT_EQ(run.connections, 1u);
    ASSERT_EQ(run.requests.size(), 5u);
    // HTTP/1.1 connections persist by default, so a client that wants to keep one need not send
    // the header.
    for (const std::string& request : run.requests)
        EXPECT_EQ(request.find("Connection"), std::string::npos) << "nothing asks the server to close";
    EXPECT_EQ(run.console, "");
}

// In each case the second job must succeed on a second connection. With "bytesEXTRA" and a length
// of 5, for example, "EXTRA" stays behind the body and would be read as the next answer's status
// line.
TEST_F(KeepAliveTest, ANewConnectionFollowsAnAnswerThatDoesNotEndCleanlyOrWhoseServerCloses) {
    const std::string body = "bytes";
    const struct {
        std::string first;
        const char* why;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nbytes", "the server says close"},
        {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive, CLOSE\r\nContent-Length: 5\r\n\r\nbytes", "close among others"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbytes", "HTTP/1.0 closes unless it says otherwise"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nbytesEXTRA", "bytes beyond the body"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nbytes\r\n0\r\n\r\n",
         "two framings"},
        {contentLengthResponse("", "404 Not Found"), "a failed job"},
    };
    for (const auto& c : cases) {
        const JobsRun run = downloadEach({{c.first}, {contentLengthResponse(body)}}, 2);
        // Just the last result is checked, because the first job need not succeed: the 404 case
        // fails by design.
        EXPECT_EQ(run.results.back(), 1) << c.why;
        EXPECT_EQ(run.connections, 2u) << c.why;
        dosTakeConsole();
    }
    // The counterpart to the cases above: the same HTTP/1.0 answer with an explicit keep-alive
    // must leave the connection usable.
    const JobsRun kept = downloadEach({{"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nbytes"},
                                   {contentLengthResponse(body)}},
                                  2);
    EXPECT_EQ(kept.results, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(kept.connections, 1u) << "HTTP/1.0 that says keep-alive keeps it";
}

TEST_F(KeepAliveTest, AKeptConnectionTheServerClosedBeforeAnsweringIsReplacedOnce) {
    // The server takes the second request on the kept connection and closes it without an answer.
    const JobsRun retried =
        downloadEach({{contentLengthResponse("first")}, {"", After::Close}, {contentLengthResponse("again")}}, 2);
    EXPECT_EQ(retried.results, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(retried.connections, 2u);
    // Three requests for two jobs: f0, f1 on the kept connection, and f1 again on the new one.
    EXPECT_EQ(retried.requests.size(), 3u);
    EXPECT_EQ(retried.console, "");

    // A reset reaches the client as a read error and not as an orderly end of the stream, and must
    // lead to the same retry.
    const JobsRun resetToo =
        downloadEach({{contentLengthResponse("first")}, {"", After::Reset}, {contentLengthResponse("again")}}, 2);
    EXPECT_EQ(resetToo.results, (std::vector<LONG>{1, 1}));

    // The new connection is not replaced in turn: its own close before an answer is the job's failure.
    const JobsRun once = downloadEach({{contentLengthResponse("first")}, {"", After::Close}, {"", After::Close}}, 2);
    EXPECT_EQ(once.results, (std::vector<LONG>{1, 0}));
    // The kept connection and its one replacement; a third would mean that the retry had been
    // retried.
    EXPECT_EQ(once.connections, 2u);
    // Jobs are numbered from 0, so the second one's file is f1. The first failure, on the kept
    // connection, prints nothing.
    EXPECT_EQ(once.console, "util/f1: Read error\n");
}

TEST_F(KeepAliveTest, AKeptConnectionTheServerClosedOrSpokeOnMeanwhileIsNotUsed) {
    // Closed after the answer without saying so, or with bytes nobody asked for behind the answer.
    const JobsRun closed =
        downloadEach({{contentLengthResponse("first"), After::Close}, {contentLengthResponse("again")}}, 2);
    EXPECT_EQ(closed.results, (std::vector<LONG>{1, 1}));
    // One request per job, where the test above has three: here the close is noticed before
    // anything is sent.
    EXPECT_EQ(closed.requests.size(), 2u) << "no request went out on the closed connection";
    const JobsRun spoke = downloadEach(
        {{contentLengthResponse("first") + contentLengthResponse("unasked"), After::HoldOpen}, {contentLengthResponse("again")}},
        2);
    // HoldOpen leaves the server's end open, so the stray bytes alone must rule the connection
    // out. Reusing it would give f1 the "unasked" body, and the count of two connections shows
    // that this did not happen.
    EXPECT_EQ(spoke.results, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(spoke.connections, 2u);
}

// Part of a header is enough to count as an answer. From then on a close is the job's own failure,
// so the third scripted answer stays unused and no second connection is opened.
TEST_F(KeepAliveTest, AKeptConnectionThatFailsOnceItHasAnsweredIsNotTriedAgain) {
    const JobsRun run = downloadEach({{contentLengthResponse("first")}, {"HTTP/1.1 200 OK\r\nContent-Le", After::Close},
                                  {contentLengthResponse("never asked")}},
                                 2);
    EXPECT_EQ(run.results, (std::vector<LONG>{1, 0}));
    EXPECT_EQ(run.connections, 1u);
    EXPECT_EQ(run.console, "util/f1: Read error\n");
}

// The same application record serves both downloads, so the connection kept from the first is
// still at hand when the server changes. It must be matched against the preferences for each job.
TEST_F(KeepAliveTest, AnotherServerInThePreferencesGetsItsOwnConnection) {
    ScriptServer first({{contentLengthResponse("one")}});
    ScriptServer second({{contentLengthResponse("two")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(first.port()));
    EXPECT_EQ(downloadFile(*app, "util", "a", recordProgress), 1);
    app->prefs->server = loopbackServer(second.port());
    EXPECT_EQ(downloadFile(*app, "util", "b", recordProgress), 1);
    // The content tells the servers apart: "one" here would mean that the request had gone to the
    // old server.
    EXPECT_EQ(readFile(mirror.path() + "util/b"), "two");
    EXPECT_EQ(second.connectionCount(), 1u);
}

}  // namespace
