// httpGet against the scripted server: request bytes, status handling, both body modes at every split, limits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/http_connection.h"
#include "http/http_get.h"
#include "http/rate_limit.h"
#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

using After = ScriptedAnswer::After;

struct GetResult {
    // The -1 is a placeholder that shows only if the transfer never set its code; runGet
    // overwrites it with transfer.error once httpGet returns.
    LONG error = -1;
    // No value means that no file exists at the local path, which the tests tell apart from a file
    // that was created and holds only part of the body.
    std::optional<std::string> file;
    std::vector<std::string> requests;
};

// Runs one GET from connect to close against a server, directory and connection of its own, so
// nothing carries over between the many calls made in a loop. The answers are played by the
// server, readSizes cuts the client's reads, and the file is read back before the TempDir that
// holds it goes out of scope.
GetResult runGet(std::vector<ScriptedAnswer> answers, const char* path = "share/x.lha",
                 std::vector<LONG> readSizes = {}, ProgressCallback progress = recordProgress) {
    ScriptServer server(std::move(answers));
    TempDir dir;
    HttpConnection connection;
    openConnection(connection);
    const std::string localPath = dir.path() + "x.lha";
    GetResult result;
    {
        // The transfer points at the connection, so this block ends it before closeConnection; its
        // error must be copied out while it still lives.
        HttpTransfer transfer(&connection);
        EXPECT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
        // Set after the connect and directly before httpGet, so that the first size applies to the
        // first read of the answer.
        socketTestingSplitReads(std::move(readSizes));
        httpGet(transfer, path, localPath.c_str(), progress);
        result.error = transfer.error;
    }
    closeConnection(connection);
    result.file = readFile(localPath);
    result.requests = server.requests();
    return result;
}

// missing must not exceed the length of the text: the subtraction is unsigned and would wrap, and
// substr would then return the whole text. With "complete body" as the body and 5 missing, 8 of
// the 13 announced bytes remain, "complete".
std::string cutShort(const std::string& text, size_t missing) { return text.substr(0, text.size() - missing); }

class HttpGetTest : public TransferTest {};

TEST_F(HttpGetTest, SendsExactlyTheDocumentedRequest) {
    const GetResult result = runGet({{contentLengthResponse("x")}}, "share/FULLINDEX.readme");
    ASSERT_EQ(result.requests.size(), 1u);
    const std::string& request = result.requests[0];
    const std::string hostLine = request.substr(request.find("Host: "), request.find("\r\nAccept") - request.find("Host: "));
    EXPECT_EQ(request, "GET /share/FULLINDEX.readme HTTP/1.1\r\n" + hostLine +
                           "\r\nAccept: */*\r\nUser-Agent: RavelportGUI 1.2\r\n\r\n");
    EXPECT_EQ(hostLine.substr(0, 16), "Host: 127.0.0.1:") << "a port other than 80 is named";
}

TEST_F(HttpGetTest, NamesNoPortInTheHostHeaderForPortEighty) {
    ScriptServer server({{contentLengthResponse("x")}});
    TempDir dir;
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
    // The socket is already connected to the server's real port; changing the field now affects
    // only the header that httpGet builds from it. This gives a request for port 80 without a
    // server listening there.
    connection.port = 80;
    // The space in the path has to reach the server as %20, since a bare space would end the
    // target in the request line. A null progress callback is accepted.
    httpGet(transfer, "share/a b.lha", (dir.path() + "f").c_str(), nullptr);
    EXPECT_EQ(transfer.error, TRANSFER_OK);
    closeConnection(connection);
    EXPECT_EQ(server.requests()[0],
              "GET /share/a%20b.lha HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nUser-Agent: RavelportGUI 1.2\r\n\r\n");
}

TEST_F(HttpGetTest, ContentLengthBodyIsTheSameAtEverySplitAndNeverWaitsForTheClose) {
    const char raw[] = "The archive's bytes\r\n\r\nwith blank lines and \0 a NUL";
    // The length is given because the text holds a NUL, at which a plain conversion from char*
    // would stop; the 1 taken off is the literal's own terminator. The blank line inside the body
    // checks that only the first one ends the header.
    const std::string body(raw, sizeof raw - 1);
    const std::string response = contentLengthResponse(body);
    // The first read brings cut bytes and later reads the rest, so the boundary falls once at each
    // place in the response: within the status line, within a header name, between CR and LF, and
    // within the body. The server holds the connection open, so a reader that waited for the close
    // would end in a timeout and not in TRANSFER_OK.
    for (size_t cut = 1; cut < response.size(); ++cut) {
        // Without this, the last call of the round before would satisfy the check of the closing
        // call below.
        progressCalls().clear();
        const GetResult result = runGet({{response, After::HoldOpen}}, "share/x.lha", {static_cast<LONG>(cut)});
        EXPECT_EQ(result.error, TRANSFER_OK) << cut;
        EXPECT_EQ(result.file, body) << cut;
        ASSERT_FALSE(progressCalls().empty()) << cut;
        EXPECT_EQ(progressCalls().back(), std::make_pair(LONG{100}, LONG{100})) << cut;
    }
}

TEST_F(HttpGetTest, ChunkedBodyIsTheSameAtEverySplitAndEndsAtTheZeroChunk) {
    // The chunk of 300 bytes needs a size of several hex digits, 12C, so some cuts fall inside the
    // number. The last chunk carries a CRLF as data, which must be kept and not taken for the end
    // of the chunk. Together they make 5 + 4 + 300 + 4 = 313 bytes.
    const std::vector<std::string> chunks = {"Hello", ", wo", std::string(300, 'r'), "ld\r\n"};
    std::string expected;
    for (const std::string& chunk : chunks) expected += chunk;
    const std::string response = chunkedResponse(chunks);
    for (size_t cut = 1; cut < response.size(); ++cut) {
        const GetResult result = runGet({{response, After::HoldOpen}}, "share/x.lha", {static_cast<LONG>(cut)});
        EXPECT_EQ(result.error, TRANSFER_OK) << cut;
        EXPECT_EQ(result.file, expected) << cut;
    }
}

TEST_F(HttpGetTest, ReportsProgressPerReadAndPerChunk) {
    const std::string body(300, 'b');
    const std::string response = contentLengthResponse(body);
    // With the header block as the size of the first read, the three reads after it bring exactly
    // 100 body bytes each, which makes the count of progress calls predictable.
    const LONG head = static_cast<LONG>(response.size() - body.size());
    runGet({{response}}, "share/x.lha", {head, 100, 100, 100});
    // While the body comes in, a call carries the bytes so far and -1, even though Content-Length
    // gave the total; one closing call of 100 and 100 follows the last byte.
    EXPECT_EQ(progressCalls(), (ProgressCalls{{100, -1}, {200, -1}, {300, -1}, {100, 100}}));

    progressCalls().clear();
    // No read sizes are given here, so both chunks may arrive in one read. The calls still come
    // one per chunk, after 5 bytes and after 5 + 6 = 11.
    const GetResult chunked = runGet({{chunkedResponse({"12345", "678901"})}});
    EXPECT_EQ(chunked.file, "12345678901");
    EXPECT_EQ(progressCalls(), (ProgressCalls{{5, -1}, {11, -1}, {100, 100}}));
}

TEST_F(HttpGetTest, StatusDecidesBetweenBodyAndCode) {
    // The rows also fix which rule wins where two could apply. A 100 and a 103 are passed over
    // until the final status comes; chunked framing beats a Content-Length of 2, so "abc" is
    // stored whole; bytes beyond the announced length are dropped, so "abEXTRA" gives "ab". The
    // 19-digit length would fit a signed 64-bit number and is refused all the same, and so is a
    // 206 that no resume asked for.
    const struct {
        std::string response;
        LONG error;
        std::optional<std::string> file;
    } cases[] = {
        {contentLengthResponse("err", "500 Internal Server Error"), TRANSFER_SERVER_ERROR, std::nullopt},
        {contentLengthResponse("no", "401 Unauthorized"), TRANSFER_SERVER_ERROR, std::nullopt},
        {contentLengthResponse("no", "405 Method Not Allowed"), TRANSFER_SERVER_ERROR, std::nullopt},
        {contentLengthResponse("no", "410 Gone"), TRANSFER_SERVER_ERROR, std::nullopt},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", TRANSFER_NOT_MODIFIED, std::nullopt},
        {"HTTP/1.1 204 No Content\r\n\r\n", TRANSFER_NO_CONTENT, std::nullopt},
        {contentLengthResponse("", "400 Bad Request"), TRANSFER_BAD_REQUEST, std::nullopt},
        {contentLengthResponse("", "403 Forbidden"), TRANSFER_FORBIDDEN, std::nullopt},
        {contentLengthResponse("gone", "404 Not Found"), TRANSFER_NOT_FOUND, std::nullopt},
        {contentLengthResponse("", "408 Request Timeout"), TRANSFER_TIMEOUT, std::nullopt},
        {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", TRANSFER_REDIRECT_WITHOUT_LOCATION, std::nullopt},
        {"HTTP/1.1 308 Permanent Redirect\r\nContent-Length: 0\r\n\r\n", TRANSFER_REDIRECT_WITHOUT_LOCATION,
         std::nullopt},
        {"HTTP/1.1 200 OK\r\n\r\nbody", TRANSFER_NO_CONTENT_LENGTH, std::nullopt},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", TRANSFER_NO_CONTENT_LENGTH, std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4611686018427387905\r\n\r\n", TRANSFER_RECEIVE_FAILED, std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", TRANSFER_OK, ""},
        {"HTTP/1.1 206 Partial\r\nContent-Length: 2\r\n\r\nab", TRANSFER_RECEIVE_FAILED, std::nullopt},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello", TRANSFER_OK, "hello"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", TRANSFER_OK, "hello"},
        {"HTTP/1.1 200 OK\r\nX-Folded: a\r\n b\r\nContent-Length: 5\r\n\r\nhello", TRANSFER_OK, "hello"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + contentLengthResponse("real"),
         TRANSFER_OK, "real"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         TRANSFER_OK, "abc"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabEXTRA", TRANSFER_OK, "ab"},
    };
    for (const auto& c : cases) {
        // The connection stays open after the answer, so the outcome has to follow from the bytes
        // received and not from the end of the stream.
        const GetResult result = runGet({{c.response, After::HoldOpen}});
        EXPECT_EQ(result.error, c.error) << c.response;
        EXPECT_EQ(result.file, c.file) << c.response;
    }
}

TEST_F(HttpGetTest, ACutOffOrMalformedResponseIsAReadError) {
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Rows ending in Close or Reset break off a response that was valid so far. Rows with HoldOpen
    // must be recognised as malformed from their bytes alone, or they would run into the idle
    // limit and give TRANSFER_TIMEOUT. Two different Content-Length values are an error, while the
    // same value given twice is accepted in the test above. A folded line belongs to the value
    // before it, so "5" followed by " 0" is no number.
    const struct {
        std::string bytes;
        After after;
    } cases[] = {
        {"", After::Close},
        {"HTTP/1.1 200 OK\r\nContent-Len", After::Close},
        {cutShort(contentLengthResponse("complete body"), 5), After::Close},
        {chunkedHead + "5\r\nHel", After::Close},
        {chunkedHead + "5\r\nHello\r\n", After::Close},
        {chunkedHead + "FFFFFFFF\r\n", After::HoldOpen},
        {chunkedHead + "xyz\r\n", After::HoldOpen},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", After::HoldOpen},
        {cutShort(contentLengthResponse("complete body"), 5), After::Reset},
        {"garbage\r\nContent-Length: 5\r\n\r\nhello", After::HoldOpen},
        {"Content-Length: HTTP/1.1 200 OK\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 2000 OK\r\nContent-Length: 5\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 2x0 Odd\r\nContent-Length: 1\r\n\r\nx", After::HoldOpen},
        {"\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 5\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 0\r\n\r\nhello", After::HoldOpen},
        {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 5\r\n\r\nhello",
         After::HoldOpen},
    };
    for (const auto& c : cases) {
        const GetResult result = runGet({{c.bytes, c.after}});
        EXPECT_EQ(result.error, TRANSFER_RECEIVE_FAILED) << c.bytes.substr(0, 80);
        // The search is case-sensitive. It picks the rows whose header block is itself at fault,
        // where no file may be created; the rows with "Hello" or "complete body" have a valid
        // header and may leave a partial file, which is not checked here.
        if (c.bytes.find("hello") != std::string::npos) {
            EXPECT_FALSE(result.file) << c.bytes.substr(0, 80);
        }
    }
}

TEST_F(HttpGetTest, ASilentServerEndsWithTimeoutInTheHeaderAndTheBodyPhase) {
    // Shortened so that both waits, one in the header and one in the body, end quickly.
    transferLimits().idleMilliseconds = 200;
    EXPECT_EQ(runGet({{"HTTP/1.1 200 OK\r\n", After::HoldOpen}}).error, TRANSFER_TIMEOUT);
    const GetResult body = runGet({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", After::HoldOpen}});
    EXPECT_EQ(body.error, TRANSFER_TIMEOUT);
    // The header block was complete, so the file had been opened; the 3 of 10 bytes that came stay
    // in it after the timeout.
    EXPECT_EQ(body.file, "abc");
}

// However a server spaces its bytes, the header block is due within the idle limit of the
// request, and a body must keep to the minimum rate; a slow but honest server passes both.
TEST_F(HttpGetTest, ATricklingServerEndsInTheHeaderWithTimeoutAndInTheBodyAsStalled) {
    transferLimits().idleMilliseconds = 400;
    // Over a window of 400 ms this rate asks for about 400 bytes. The stalling row sends 10 bytes
    // every 50 ms, about 80 in that time, although no single gap comes near the idle limit.
    transferLimits().minimumBytesPerSecond = 1000;
    transferLimits().stallMilliseconds = 400;
    const std::string body = randomBytes(12000, 7);
    const std::string response = contentLengthResponse(body);
    // Splitting the head off lets a row send it at once and trickle only the body, so that the
    // time limit on the header cannot end the transfer first.
    const std::string head = response.substr(0, response.size() - body.size());
    const struct {
        const char* name;
        ScriptedAnswer answer;
        LONG error;
    } cases[] = {
        // Each byte comes well within the idle limit; the block would take 5 seconds.
        {"a header byte every 50 ms", {.trickle = head, .pieceBytes = 1, .pauseMilliseconds = 50}, TRANSFER_TIMEOUT},
        {"200 body bytes a second", {.bytes = head, .trickle = body, .pieceBytes = 10, .pauseMilliseconds = 50},
         TRANSFER_STALLED},
        // 20,000 bytes a second for 600 ms: the rate is watched over a whole window, and kept.
        {"a slow but honest server",
         {.trickle = response, .pieceBytes = 1000, .pauseMilliseconds = 50}, TRANSFER_OK},
    };
    for (const auto& c : cases) {
        const GetResult result = runGet({c.answer});
        EXPECT_EQ(result.error, c.error) << c.name;
        // Where the transfer ended decides what is on disk: nothing if the header never completed,
        // a true beginning of the body if it stalled, and the whole body if it succeeded.
        if (c.error == TRANSFER_TIMEOUT) {
            EXPECT_FALSE(result.file) << c.name;
        } else if (c.error == TRANSFER_STALLED) {
            ASSERT_TRUE(result.file) << c.name;
            EXPECT_LT(result.file->size(), body.size()) << c.name;
            EXPECT_EQ(body.substr(0, result.file->size()), *result.file) << c.name << ": what came, as it came";
        } else {
            EXPECT_EQ(result.file, body) << c.name;
        }
    }
}

// The progress callback of a person who waits: five seconds go by at each call.
LONG letFiveSecondsPass(TransferContext*, QUAD, QUAD) {
    // On the virtual clock this moves the time on without a real wait, so limits of 30 and 60
    // seconds are reached after a few calls.
    Delay(5 * TICKS_PER_SECOND);
    // Zero lets the transfer go on, so it is ended by a limit and not by a Stop.
    return 0;
}

// Every limit is measured on the DOS clock: on the virtual clock, the time a Delay lets pass counts
// as waited, so the limits as shipped end these within a second.
TEST_F(HttpGetTest, TheLimitsAsShippedAreMeasuredOnTheDosClock) {
    // At 10 bytes every 50 ms this body would take 500 real seconds, so it cannot finish before
    // the stall limit is reached.
    const std::string body = randomBytes(100000, 3);
    const std::string response = contentLengthResponse(body);
    const std::string head = response.substr(0, response.size() - body.size());
    const struct {
        const char* name;
        ScriptedAnswer answer;
        LONG error;
        LONG limitSeconds;
    } cases[] = {
        {"silent after a part of the header", {.bytes = head.substr(0, 20)}, TRANSFER_TIMEOUT, 30},
        {"a header byte every 50 ms", {.trickle = head, .pieceBytes = 1, .pauseMilliseconds = 50}, TRANSFER_TIMEOUT, 30},
        {"10 body bytes every 50 ms", {.bytes = head, .trickle = body, .pieceBytes = 10, .pauseMilliseconds = 50},
         TRANSFER_STALLED, 60},
    };
    for (const auto& c : cases) {
        // Switching the clock off and on again starts the count of waited ticks afresh. Carried
        // over, the 30 seconds of the first row would push the second to 60 or more, above its
        // ceiling of 50.
        dosUseVirtualClock(false);
        dosUseVirtualClock(true);
        EXPECT_EQ(runGet({c.answer}, "share/x.lha", {}, letFiveSecondsPass).error, c.error) << c.name;
        EXPECT_GE(dosVirtualTicksWaited(), c.limitSeconds * TICKS_PER_SECOND) << c.name;
        // The 20 seconds of slack leave room for four callbacks of five seconds each, as the limit
        // can only be noticed between calls: 30 to 50 seconds for the header, 60 to 80 for the
        // body.
        EXPECT_LE(dosVirtualTicksWaited(), (c.limitSeconds + 20) * TICKS_PER_SECOND) << c.name;
    }
}

// The person's own rate limit, below the minimum rate, slows the header and the body: neither is late.
TEST_F(HttpGetTest, AnAnswerSlowedByTheOwnRateLimitIsNeitherLateNorStalled) {
    // Both rows' rate limits, 200 and 2 bytes a second, lie below this minimum, so the transfer
    // would count as stalled if the time spent waiting for its own limit were held against the
    // server.
    transferLimits().minimumBytesPerSecond = 1000;
    transferLimits().stallMilliseconds = 1000;
    const struct {
        QUAD bytesPerSecond;
        size_t bodyBytes;
    } cases[] = {{200, 600}, {2, 20}};
    for (const auto& c : cases) {
        const std::string body = randomBytes(c.bodyBytes, 5);
        ScriptServer server({{contentLengthResponse(body)}});
        TempDir dir;
        HttpConnection connection;
        openConnection(connection);
        const std::string localPath = dir.path() + "x.lha";
        {
            HttpTransfer transfer(&connection);
            ASSERT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
            RateLimit limit;
            limit.bytesPerSecond = c.bytesPerSecond;
            // The transfer keeps a pointer, so the RateLimit has to live until httpGet returns.
            transfer.rateLimit = &limit;
            // Restarted after the connect, so that the ticks checked below cover the request and
            // its answer alone.
            dosUseVirtualClock(false);
            dosUseVirtualClock(true);
            httpGet(transfer, "share/x.lha", localPath.c_str(), recordProgress);
            EXPECT_EQ(transfer.error, TRANSFER_OK) << c.bytesPerSecond;
        }
        closeConnection(connection);
        EXPECT_EQ(readFile(localPath), body) << c.bytesPerSecond;
        // At 2 bytes a second the header block alone takes longer than the idle limit.
        EXPECT_GE(dosVirtualTicksWaited(), static_cast<QUAD>(c.bodyBytes) * TICKS_PER_SECOND / c.bytesPerSecond / 2)
            << "the limit held the answer back";
    }
}

TEST_F(HttpGetTest, StopEndsTheTransferWithTheBytesWrittenSoFar) {
    const std::string body(300, 's');
    const std::string response = contentLengthResponse(body);
    const LONG head = static_cast<LONG>(response.size() - body.size());
    // The second call comes after 200 body bytes, which are already written by then. The third
    // read never happens, and neither does the closing call of 100 and 100, hence exactly two
    // calls.
    stopAtProgressCall(2);
    const GetResult result = runGet({{response}}, "share/x.lha", {head, 100, 100, 100});
    EXPECT_EQ(result.error, TRANSFER_STOPPED);
    EXPECT_EQ(result.file, std::string(200, 's'));
    EXPECT_EQ(progressCalls().size(), 2u);
}

TEST_F(HttpGetTest, StopIsTakenWhileTheServerIsSilent) {
    // The idle limit stays at its 30 seconds: only a Stop taken while waiting ends these at once.
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A Stop within the header leaves no file. Within a chunk, the bytes that came are already on
    // disk: "Hel" is stored although the chunk announced 5 bytes.
    const struct {
        std::string bytes;
        std::optional<std::string> file;
    } cases[] = {
        {"", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Le", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc"},
        {chunkedHead + "5\r\nHel", "Hel"},
    };
    for (const auto& c : cases) {
        progressCalls().clear();
        // Both counters run on from one round to the next, so they are cleared before the Stop is
        // set for the first idle call.
        idleProgressCalls() = 0;
        stopAtIdleCall(1);
        const GetResult result = runGet({{c.bytes, After::HoldOpen}});
        EXPECT_EQ(result.error, TRANSFER_STOPPED) << c.bytes;
        EXPECT_EQ(result.file, c.file) << c.bytes;
        EXPECT_EQ(idleProgressCalls(), 1) << c.bytes;
    }
}

TEST_F(HttpGetTest, SendAndFileFailuresHaveTheirCodes) {
    // The scripted error makes the send of the request fail, although the server has a good answer
    // ready.
    socketTestingScriptSend({BSD_EPIPE});
    EXPECT_EQ(runGet({{contentLengthResponse("x")}}).error, TRANSFER_SEND_FAILED);

    ScriptServer server({{contentLengthResponse("x")}});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
    // The directory does not exist, so the local file cannot be created even though the server
    // answers with a valid 200.
    httpGet(transfer, "share/x", "/nonexistent-directory-of-ravelport/x", nullptr);
    EXPECT_EQ(transfer.error, TRANSFER_FILE_FAILED);
    closeConnection(connection);
}

// Between the measure of a partial file and the answer for its rest, the file may be removed, cut or written
// by another run: the rest is appended only to a file of exactly the measured length.
TEST_F(HttpGetTest, TheRestIsAppendedOnlyToAPartialFileOfTheLengthItWasAskedFor) {
    const std::string rest = "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes 6-9/10\r\n"
                             "Content-Length: 4\r\n\r\nWXYZ";
    // The request below claims 6 bytes on disk. The three rows hold no file, one that is too short
    // with 3 bytes, and one that is too long with 8.
    for (const std::optional<std::string>& partial : {std::optional<std::string>(), std::optional<std::string>("abc"),
                                                      std::optional<std::string>("abcdefgh")}) {
        SCOPED_TRACE(partial.value_or("(removed)"));
        ScriptServer server({{rest}});
        TempDir dir;
        const std::string localPath = dir.path() + "x.lha";
        if (partial) writeFile(localPath, *partial);
        HttpConnection connection;
        HttpTransfer transfer(&connection);
        openConnection(connection);
        ASSERT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
        // The offset 6, the entity tag and the total of 10 all agree with the scripted 206, whose
        // range 6-9 is 4 bytes long. The length of the file on disk is therefore the one thing
        // left that can cause the refusal.
        transfer.resume = ResumeRequest{6, "\"v1\"", 10};
        httpGet(transfer, "share/x.lha", localPath.c_str(), nullptr);
        EXPECT_EQ(transfer.error, TRANSFER_RESUME_REFUSED);
        closeConnection(connection);
        // For the removed file this expects an empty file and not an absent one, since an optional
        // without a value would not equal a string.
        EXPECT_EQ(readFile(localPath), partial.value_or(std::string())) << "nothing appended";
    }
}

}  // namespace
