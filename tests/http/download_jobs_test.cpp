// downloadIndex and downloadFile: paths, directories, console lines, results, and the earlier file kept safe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/download_jobs.h"
#include "http/http_connection.h"
#include "http/transfer_report.h"
#include "repository/partial_file.h"
#include "repository/saved_index.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket.h"
#include "platform/net/socket_testing.h"
#include "script_server.h"
#include "dos_test_support.h"
#include "transfer_fixture.h"

namespace {

// Cuts at the first CRLF. Without one, find gives npos and substr returns the whole text, so a
// malformed request shows up complete in the failure message.
std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// Adds nothing to TransferTest. It only gives these tests a suite name of their own.
class DownloadJobsTest : public TransferTest {};

// The callback runs inside downloadIndex, so this test can look at state that exists only while
// the transfer is under way, then check what is left on disk.
TEST_F(DownloadJobsTest, IndexGoesToTheTopOfTheMirror) {
    const std::string indexText = "util/arc x.lha 7 : index text\n";
    ScriptServer server({{contentLengthResponse(indexText)}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    LONG hintDuringTransfer = 0;
    // The callback lambda captures nothing, yet it can still reach static locals. The statics are
    // set again on each run before the callback can use them, because hint points at a local that
    // dies with the test.
    static LONG* hint = nullptr;
    static TransferContext* expectedOwner = nullptr;
    hint = &hintDuringTransfer;
    expectedOwner = app.get();
    const ProgressCallback watch = [](TransferContext* owner, QUAD, QUAD) -> LONG {
        // The progress callback must be handed the very context that started the job, not a copy.
        EXPECT_EQ(owner, expectedOwner);
        *hint = owner->sizeHint;
        return 0;
    };
    EXPECT_EQ(downloadIndex(*app, watch), 1);
    // The local starts at 0 and each call overwrites it, so 100 proves both that the callback ran
    // and that the hint stood at 100 when it last did.
    EXPECT_EQ(hintDuringTransfer, 100);
    EXPECT_EQ(requestLine(server.requests()[0]), "GET /share/FULLINDEX.readme HTTP/1.1");
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), indexText);
    // The listing includes dot files, so this also shows that no partial file is left and that no
    // validator file was written for this answer.
    EXPECT_EQ(listDirectory(mirror.path()), std::vector<std::string>{"FULLINDEX.readme"});
    EXPECT_EQ(dosTakeConsole(), "");
}

// The same text is sent twice, first with a Content-Length and then chunked, to show which maximum
// the callback gets in each case.
TEST_F(DownloadJobsTest, TheIndexsProgressRunsOverTheLengthTheServerGave) {
    std::string indexText;
    // Each line is 30 bytes plus the digits of its number, which makes 100,890 bytes in all, far
    // more than the three scripted reads below can carry.
    for (int line = 0; line < 3000; ++line) indexText += "util/arc x" + std::to_string(line) + ".lha 7 : index text\n";
    ScriptServer server({{contentLengthResponse(indexText)}, {chunkedResponse({indexText})}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    // Three reads of 10,000 bytes cover at most 30,000 of the 100,890, so the body cannot arrive
    // in one piece and progress has to be reported along the way.
    socketTestingSplitReads({10000, 10000, 10000});
    ASSERT_EQ(downloadIndex(*app, recordProgress), 1);
    const QUAD length = static_cast<QUAD>(indexText.size());
    // Each read's call, then the one that says the transfer is complete.
    ASSERT_GE(progressCalls().size(), 4u) << "a call for each read";
    // Leaves out the closing call, whose figures are not byte counts and would fail the check on
    // maximum. The assertion above guarantees there is an element to leave out.
    const ProgressCalls reads(progressCalls().begin(), progressCalls().end() - 1);
    for (const auto& [current, maximum] : reads) {
        EXPECT_EQ(maximum, length);
        EXPECT_LE(current, length);
    }
    // The last read must land exactly on the full length, so no bytes go uncounted and headers are
    // not counted as body.
    EXPECT_EQ(reads.back(), (std::pair<LONG, LONG>(length, length)));
    // Completion is reported as 100 of 100 whatever the length, which is why this pair is checked
    // apart from the reads.
    EXPECT_EQ(progressCalls().back(), (std::pair<LONG, LONG>(100, 100)));
    // A chunked answer gives no length: the size hint stands for it, as before.
    progressCalls().clear();
    // Drops the connection kept from the first download, so the second one has to open its own.
    app->keptConnection.reset();
    ASSERT_EQ(downloadIndex(*app, recordProgress), 1);
    ASSERT_GE(progressCalls().size(), 2u);
    // The last call is the completion again, so the one before it belongs to the last read. Its
    // maximum is -1 here, where the first download gave the real length.
    EXPECT_EQ(progressCalls()[progressCalls().size() - 2].second, -1);
}

// The index gives x.lha 11,388 bytes: only a body of that length is put in its place.
TEST_F(DownloadJobsTest, AFileIsPutInPlaceOnlyWithTheIndexsSize) {
    // Exactly the size passed to downloadFile below. The rows vary this body by cutting 100 bytes
    // from the front (11,288) or adding one (11,389).
    const std::string file(11388, 'f');
    const struct {
        const char* what;
        ScriptedAnswer answer;
        // 1 when the body was put in place, 0 when it was refused and the earlier copy must
        // survive.
        LONG result;
        QUAD received;   // the bytes the job reports arrived
        QUAD fileBytes;  // the length the refusal names
    } cases[] = {
        {"the index's size", {contentLengthResponse(file)}, 1, 11388, 11388},
        {"the index's size, chunked", {chunkedResponse({file.substr(0, 5000), file.substr(5000)})}, 1, 11388, 11388},
        {"a login page", {contentLengthResponse("<html><body>Please log in</body></html>\n")}, 0, 0, 40},
        {"an empty 200", {contentLengthResponse("")}, 0, 0, 0},
        {"100 bytes short, chunked", {chunkedResponse({file.substr(100)})}, 0, 11288, 11288},
        {"one byte more, chunked", {chunkedResponse({file, "f"})}, 0, 11389, 11389},
        {"an empty chunked body", {chunkedResponse({})}, 0, 0, 0},
        // A length that already differs is refused on the header, before the body has arrived.
        {"a header that says 40, then 10 bytes and the end",
         {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n0123456789", ScriptedAnswer::After::Close}, 0, 0, 40},
    };
    // When the header states a length, a wrong one is refused at once: the login page reports 0
    // bytes received and 40 as the refused length. A chunked body has no stated length, so it is
    // counted to its end first, and both figures are then equal, such as 11,288.
    for (const auto& c : cases) {
        ScriptServer server({c.answer});
        TempDir mirror;
        writeFile(mirror.path() + "game/x.lha", "the earlier copy");
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        // The last argument is the size the index gives. Tests that leave it out have bodies of
        // other lengths accepted, such as the 7 bytes of "archive".
        EXPECT_EQ(downloadFile(*app, "game", "x.lha", recordProgress, true, 11388), c.result) << c.what;
        EXPECT_EQ(app->lastTransfer.bytes, c.received) << c.what;
        // Holds for accepted and refused bodies alike: the partial file is either renamed into
        // place or removed.
        EXPECT_EQ(listDirectory(mirror.path() + "game"), std::vector<std::string>{"x.lha"}) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(readFile(mirror.path() + "game/x.lha"), file) << c.what;
            EXPECT_EQ(dosTakeConsole(), "") << c.what;
            // The checks below are for refusals only.
            continue;
        }
        EXPECT_EQ(readFile(mirror.path() + "game/x.lha"), "the earlier copy") << c.what;
        EXPECT_EQ(app->lastTransfer.code, TRANSFER_SIZE_DIFFERS) << c.what;
        EXPECT_EQ(app->lastTransfer.fileBytes, c.fileBytes) << c.what;
        EXPECT_EQ(dosTakeConsole(), "game/x.lha: Size differs from the index\n") << c.what;
    }
}

// A readme has no size in the index to be checked against, so its answer is judged by what it is:
// a web page is refused, and an empty body is refused only where it would wipe out existing text.
TEST_F(DownloadJobsTest, AReadmeIsNeverAWebPageNorNothingInPlaceOfItsText) {
    const std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 40\r\n\r\n"
                             "<html><body>Please log in</body></html>\n";
    const struct {
        const char* what;
        std::string answer;
        std::optional<std::string> before;  // the readme already there
        LONG result;
        // What must be there afterwards. No value means that no file may exist, which differs from
        // an empty string, meaning an empty file.
        std::optional<std::string> after;
    } cases[] = {
        {"its text", contentLengthResponse("Short: a game\n"), "older text", 1, "Short: a game\n"},
        {"a login page over the text", page, "older text", 0, "older text"},
        {"a login page where none is", page, std::nullopt, 0, std::nullopt},
        {"an empty 200 over the text", contentLengthResponse(""), "older text", 0, "older text"},
        {"an empty 200 over an empty readme", contentLengthResponse(""), "", 1, ""},
        {"an empty 200 where none is", contentLengthResponse(""), std::nullopt, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptServer server({{c.answer}});
        TempDir mirror;
        ::mkdir((mirror.path() + "game").c_str(), 0755);
        // An empty string still writes a file of no bytes; only a missing value leaves the
        // directory without a readme.
        if (c.before) writeFile(mirror.path() + "game/x_lha.readme", *c.before);
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        // An empty 200 gives 0 over "older text" but 1 over an empty readme or none at all, since
        // nothing is lost in those two cases.
        EXPECT_EQ(downloadFile(*app, "game", "x_lha.readme", recordProgress), c.result);
        const std::vector<std::string> expected =
            c.after ? std::vector<std::string>{"x_lha.readme"} : std::vector<std::string>{};
        // The directory was made before the download, so it can be listed even when the job was
        // refused and wrote nothing.
        EXPECT_EQ(listDirectory(mirror.path() + "game"), expected) << "nothing partial is left";
        if (c.after) {
            EXPECT_EQ(readFile(mirror.path() + "game/x_lha.readme"), *c.after);
        }
        if (c.result == 0) {
            // Web page and empty body share one code and one sentence, so the words have to fit
            // both.
            EXPECT_EQ(app->lastTransfer.code, TRANSFER_NOT_A_README);
            EXPECT_EQ(transferFailureText(app->lastTransfer), "The server sent a web page or nothing in place of the readme");
        }
        // The console text is not checked here, but it must be taken so that it does not spill
        // into the next case or test.
        dosTakeConsole();
    }
}

// The header lines of a request whose name begins with name, as sent.
std::vector<std::string> headerLines(const std::string& request, const std::string& name) {
    // Collects every line that starts with name, so "If-" finds If-None-Match and
    // If-Modified-Since together. The comparison is case-sensitive and matches the names as the
    // client writes them.
    std::vector<std::string> lines;
    for (size_t start = 0; start < request.size();) {
        // When no CRLF follows, find gives npos, and the minimum turns that into the end of the
        // text. The last piece is then still looked at, and start moves past the size, which ends
        // the loop.
        const size_t end = std::min(request.find("\r\n", start), request.size());
        if (request.compare(start, name.size(), name) == 0) lines.push_back(request.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Runs three jobs in a row: an index that comes with validators, an archive, and the index again
// with those validators sent back. Only afterwards are the three recorded requests compared.
TEST_F(DownloadJobsTest, OnlyTheIndexIsAskedForGzipCodedAndOnlyWhenChangedSinceItsSavedValidators) {
    const std::string indexText = "util/arc x.lha 7 : index text\n";
    const std::string tagged = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nLast-Modified: Tue, 29 Dec 2026 14:02:00 GMT\r\n"
                               "Content-Length: " + std::to_string(indexText.size()) + "\r\n\r\n" + indexText;
    // The answers are used in this order, so the order of the downloads below must match it.
    ScriptServer server({{tagged}, {contentLengthResponse("archive")}, {"HTTP/1.1 304 Not Modified\r\n\r\n"}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadIndex(*app, recordProgress), 1);
    // The validators are kept in a dot file beside the index, written because this answer carried
    // an ETag and a date.
    EXPECT_EQ(listDirectory(mirror.path()), (std::vector<std::string>{".FULLINDEX.readme.ravelport-validator",
                                                                     "FULLINDEX.readme"}));
    EXPECT_EQ(downloadFile(*app, "util/arc", "x.lha", recordProgress), 1);
    // Looked up from the mirror's path alone, so the validators must have come through the disk
    // and not from the app's memory.
    const std::optional<SavedIndex> saved = findSavedIndex(mirror.path());
    ASSERT_TRUE(saved);
    // The quotes are part of an ETag and must be stored, since the value is sent back exactly as
    // it came.
    EXPECT_EQ(saved->etag, "\"v1\"");
    EXPECT_EQ(saved->lastModified, "Tue, 29 Dec 2026 14:02:00 GMT");
    // Carries the validators into the job and its outcome back out through notModified.
    IndexTransfer index;
    index.ifNoneMatch = saved->etag;
    index.ifModifiedSince = saved->lastModified;
    // A 304 brings no body but still counts as success. The caller tells it from a fresh index by
    // notModified, and the file on disk stays as it was.
    EXPECT_EQ(downloadIndex(*app, recordProgress, index), 1);
    EXPECT_TRUE(index.notModified);

    const auto requests = server.requests(3);
    EXPECT_EQ(headerLines(requests[0], "Accept-Encoding:"), std::vector<std::string>{"Accept-Encoding: gzip"});
    // The first download was given no validators, so it must ask without conditions; otherwise a
    // mirror with no index could be answered with a 304.
    EXPECT_EQ(headerLines(requests[0], "If-"), std::vector<std::string>{});
    // An archive is compressed already.
    EXPECT_EQ(headerLines(requests[1], "Accept-Encoding:"), std::vector<std::string>{});
    // The ETag is the surer of the two; the date is sent only without one.
    EXPECT_EQ(headerLines(requests[2], "If-"), std::vector<std::string>{"If-None-Match: \"v1\""});
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), indexText);
    EXPECT_EQ(dosTakeConsole(), "");
}

TEST_F(DownloadJobsTest, AnIndexLongerThanItsBoundIsNoIndexPlainOrInflated) {
    // 19 characters, 200 times d and a newline make 220 bytes, more than the bound of 100 set
    // below.
    const std::string indexText = "util/arc x.lha 7 : " + std::string(200, 'd') + "\n";
    // gzip -n of that text, made with another tool.
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x2d\xc9\xcc\xd1\x4f\x2c\x4a"
                              "\x56\xa8\xd0\xcb\xc9\x48\x54\x30\x57\xb0\x52\x48\x19\x26\x80\x0b\x00\x11"
                              "\xc7\x89\xbe\xdc\x00\x00\x00", 43);
    // The coded body is only 43 bytes, under the bound of 100, but inflates to 220. A check on the
    // bytes received alone would let it through, so the bound has to apply to the inflated text
    // too.
    for (const bool coded : {false, true}) {
        const std::string body = coded ? gzipped : indexText;
        ScriptServer server({{"HTTP/1.1 200 OK\r\n" + std::string(coded ? "Content-Encoding: gzip\r\n" : "") +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body}});
        TempDir mirror;
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        IndexTransfer index;
        index.maxTextBytes = 100;
        EXPECT_EQ(downloadIndex(*app, recordProgress, index), 0) << coded;
        EXPECT_EQ(app->lastTransfer.code, TRANSFER_NOT_AN_INDEX) << coded;
        // The report gives the reason, while the console line below stops at the general
        // statement.
        EXPECT_EQ(transferFailureText(app->lastTransfer), "The server's answer is not an index: it is larger than any index");
        // Even a refused index may not leave more text in memory than the bound allows.
        EXPECT_LE(index.text.size(), 100u);
        EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: The server's answer is not an index\n");
        // There was no index before, and a refusal leaves neither an index nor a partial or
        // validator file.
        EXPECT_EQ(listDirectory(mirror.path()), std::vector<std::string>{});
    }
}

// Validators describe one particular text. If the file was altered since, sending them could bring
// a 304 that confirms the wrong content.
TEST_F(DownloadJobsTest, AnIndexThatChangedUnderItsValidatorsLosesThem) {
    TempDir mirror;
    // Sets up the saved index directly, with an ETag and no date, so no server is needed.
    ASSERT_TRUE(saveIndex(mirror.path(), "util/arc x.lha 7 : index text\n", "\"v1\"", ""));
    ASSERT_TRUE(findSavedIndex(mirror.path()));
    // Shows that the ETag was there to begin with; without this the empty one checked at the end
    // would prove nothing.
    EXPECT_EQ(findSavedIndex(mirror.path())->etag, "\"v1\"");
    // Written over by hand, with the same size, a second later.
    writeFile(mirror.path() + "FULLINDEX.readme", "util/arc y.lha 7 : index text\n");
    // Old and new text are both 30 bytes, so only the time can give the change away. It is moved
    // on by hand because two writes in quick succession may end up with the same time stamp.
    std::filesystem::last_write_time(mirror.path() + "FULLINDEX.readme",
                                     std::filesystem::last_write_time(mirror.path() + "FULLINDEX.readme") +
                                         std::chrono::seconds(1));
    const std::optional<SavedIndex> saved = findSavedIndex(mirror.path());
    // The index itself is still found, with its size; only its validators are dropped.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size, 30);
    EXPECT_EQ(saved->etag, "");
    EXPECT_EQ(saved->lastModified, "");
}

TEST_F(DownloadJobsTest, FileGoesIntoItsDirectoryWhichIsCreatedFirst) {
    ScriptServer server({{contentLengthResponse("archive")}, {contentLengthResponse("top")}});
    TempDir mirror;
    // Longer than the 3 bytes that replace it, so writing over it without cutting it off would
    // leave a visible tail.
    writeFile(mirror.path() + "top.readme", "an older readme that the download replaces");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    // Neither game nor game/puzzle exists yet, so both levels have to be created.
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), "archive");
    // An empty directory means the top of the mirror. The request path must then have no doubled
    // slash, as the check on the second request shows.
    EXPECT_EQ(downloadFile(*app, "", "top.readme", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "top.readme"), "top");
    const auto requests = server.requests(2);
    EXPECT_EQ(requestLine(requests[0]), "GET /share/game/puzzle/x.lha HTTP/1.1");
    EXPECT_EQ(requestLine(requests[1]), "GET /share/top.readme HTTP/1.1");
    EXPECT_EQ(listDirectory(mirror.path() + "game/puzzle"), std::vector<std::string>{"x.lha"});
    EXPECT_EQ(listDirectory(mirror.path()), (std::vector<std::string>{"game", "top.readme"}));
}

TEST_F(DownloadJobsTest, AServerAtAnIPv6AddressIsAskedWithTheAddressInBrackets) {
    ScriptServer server({{contentLengthResponse("archive")}}, Loopback::IPv6);
    TempDir mirror;
    const std::string port = std::to_string(server.port());
    // The brackets keep the colons of the address apart from the one before the port.
    auto app = makeApp(mirror.path(), "[::1]:" + port);
    EXPECT_EQ(downloadFile(*app, "game", "x.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "game/x.lha"), "archive");
    // The CRLF on both sides makes this match a whole header line, so a missing bracket or port
    // cannot pass unnoticed.
    EXPECT_NE(server.requests(1)[0].find("\r\nHost: [::1]:" + port + "\r\n"), std::string::npos) << server.requests(1)[0];
    EXPECT_EQ(app->lastTransfer.server, "[::1]:" + port);
}

// Each answer is played to both jobs, and whatever goes wrong, both earlier files must come
// through unharmed.
TEST_F(DownloadJobsTest, FailuresPrintTheirLineAndStopPrintsNothing) {
    const std::string longBody(300, 'z');
    const struct {
        ScriptedAnswer answer;
        // The progress call at which the job is told to stop, or 0 to let it run.
        int stopAt;
        LONG result;
        const char* indexLine;
        const char* fileLine;
    } cases[] = {
        {{contentLengthResponse("", "404 Not Found")}, 0, 0, "FULLINDEX.readme: Not found\n", "util/x.lha: Not found\n"},
        {{"HTTP/1.1 200 OK\r\n\r\nbody"}, 0, 0, "FULLINDEX.readme: No content length\n",
         "util/x.lha: No content length\n"},
        {{contentLengthResponse("oops", "503 Service Unavailable")}, 0, 0, "FULLINDEX.readme: Server error\n",
         "util/x.lha: Server error\n"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", ScriptedAnswer::After::Close}, 0, 0,
         "FULLINDEX.readme: Read error\n", "util/x.lha: Read error\n"},
        {{"HTTP/1.1 302 Found\r\nLocation: http://unresolvable.example/x\r\n\r\n"}, 0, 0,
         "FULLINDEX.readme: Unknown host\n", ""},
        {{contentLengthResponse(longBody)}, 1, -1, "", ""},
    };
    for (const auto& c : cases) {
        for (const bool index : {true, false}) {
            ScriptServer server({c.answer});
            TempDir mirror;
            writeFile(mirror.path() + "FULLINDEX.readme", "earlier index");
            writeFile(mirror.path() + "util/x.lha", "earlier archive");
            auto app = makeApp(mirror.path(), loopbackServer(server.port()));
            // One result for each lookup: the first, for the server itself, succeeds, and the
            // second fails. Only the redirect needs a second one.
            socketTestingScriptResolver({0, HOST_NOT_FOUND});
            // The whole answer less its 300-byte body is the length of the headers. The first read
            // therefore ends with them and the second brings 100 body bytes, so the stop at the
            // first progress call comes while the body is incomplete.
            if (c.stopAt) socketTestingSplitReads({static_cast<LONG>(c.answer.bytes.size() - longBody.size()), 100});
            stopAtProgressCall(c.stopAt);
            progressCalls().clear();
            const LONG result = index ? downloadIndex(*app, recordProgress)
                                      : downloadFile(*app, "util", "x.lha", recordProgress);
            EXPECT_EQ(result, c.result) << c.answer.bytes.substr(0, 40);
            EXPECT_EQ(dosTakeConsole(), index ? c.indexLine : c.fileLine) << c.answer.bytes.substr(0, 40);
            // Both files are checked whichever job ran, so a job that touched the other one's file
            // would be caught as well.
            EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), "earlier index");
            EXPECT_EQ(readFile(mirror.path() + "util/x.lha"), "earlier archive");
            EXPECT_EQ(listDirectory(mirror.path() + "util"), std::vector<std::string>{"x.lha"});
            EXPECT_EQ(listDirectory(mirror.path()), (std::vector<std::string>{"FULLINDEX.readme", "util"}));
        }
    }
}

// The Prefs name the server that redirected, not the one it led to, so the words say where the
// failed host came from.
TEST_F(DownloadJobsTest, AHostARedirectLedToThatFailsIsNamedAsTheRedirectsNotThePrefs) {
    const struct {
        std::string location;
        // Results for the scripted lookups. An empty list leaves the resolver as it is, for the
        // row whose address is numeric and fails only on connecting.
        std::vector<LONG> resolver;
        std::string text;
    } cases[] = {
        {"http://unresolvable.example/x", {0, HOST_NOT_FOUND},
         "Unknown host unresolvable.example, where the server's redirect led"},
        {"http://127.0.0.1:1/x", {}, "Could not connect to 127.0.0.1:1, where the server's redirect led"},
    };
    for (const auto& c : cases) {
        ScriptServer server({{"HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\n\r\n"}});
        TempDir mirror;
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        if (!c.resolver.empty()) socketTestingScriptResolver(c.resolver);
        EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0) << c.location;
        // Unlike the text for a server that refuses directly, this one does not send the user to
        // the Prefs.
        EXPECT_EQ(transferFailureText(app->lastTransfer), c.text);
    }
}

TEST_F(DownloadJobsTest, StopWhileTheServerIsSilentEndsTheJobAtOnceAndKeepsTheEarlierFile) {
    // Sends 3 of the 10 promised bytes and then keeps the connection open, so the job sees neither
    // more data nor an end and would wait on.
    ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", ScriptedAnswer::After::HoldOpen}});
    TempDir mirror;
    writeFile(mirror.path() + "util/x.lha", "earlier archive");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    // No data means no progress calls, so the stop has to be noticed in the idle call made while
    // waiting.
    stopAtIdleCall(1);
    // A stop gives -1, apart from the 0 of a failure, and prints no line because the user asked
    // for it.
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), -1);
    EXPECT_EQ(dosTakeConsole(), "");
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_STOPPED);
    EXPECT_EQ(readFile(mirror.path() + "util/x.lha"), "earlier archive");
}

TEST_F(DownloadJobsTest, ConnectionFailuresPrintTheirLineBeforeAnyFileIsTouched) {
    ScriptServer server({});
    const struct {
        void (*arrange)();
        const char* line;  // after the file's name
    } cases[] = {
        {[] { socketTestingFailOpenLibrary(true); }, "Could not open socket library\n"},
        {[] { socketTestingFailGetInterface(true); }, ""},
        {[] { socketTestingFailSocket(true); }, "Could not create socket\n"},
        {[] { socketTestingScriptResolver({HOST_NOT_FOUND}); }, "Unknown host\n"},
        {[] { socketTestingScriptConnect({BSD_ECONNREFUSED}); }, "Could not connect\n"},
    };
    for (const auto& c : cases) {
        for (const bool index : {true, false}) {
            // Must come before arrange: it clears the failure set by the previous pass and would
            // undo the new one if it came after.
            socketTestingReset();
            c.arrange();
            TempDir mirror;
            auto app = makeApp(mirror.path(), loopbackServer(server.port()));
            EXPECT_EQ(index ? downloadIndex(*app, recordProgress) : downloadFile(*app, "a", "b", recordProgress), 0);
            // An empty line in the table means that nothing at all is printed, not even the file's
            // name.
            const std::string named = *c.line ? std::string(index ? "FULLINDEX.readme: " : "a/b: ") + c.line : "";
            EXPECT_EQ(dosTakeConsole(), named);
            // Not even the directory "a" may exist, so directories are created only once the
            // connection stands.
            EXPECT_TRUE(listDirectory(mirror.path()).empty());
        }
    }
    TempDir mirror;
    // Port 0 ends in the line for an unknown host, not in the one for a failed connection.
    auto app = makeApp(mirror.path(), "127.0.0.1:0");
    EXPECT_EQ(downloadIndex(*app, recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: Unknown host\n");
}

// A directory of the mirror that is a link leading out, and a partial file's name taken by a
// dangling link: no byte and no directory arrives outside the mirror.
TEST_F(DownloadJobsTest, NeverWritesThroughALinkThatLeadsOut) {
    ScriptServer server({{contentLengthResponse("archive")}, {contentLengthResponse("archive")},
                         {contentLengthResponse("archive")}});
    TempDir mirror, elsewhere;
    // Here the target directory itself is the link. With util/tools below, the link is a parent of
    // a directory still to be created, so following it would create "deeper" outside.
    std::filesystem::create_directory_symlink(elsewhere.path(), mirror.path() + "game");
    std::filesystem::create_directories(mirror.path() + "util");
    std::filesystem::create_directory_symlink(elsewhere.path(), mirror.path() + "util/tools");
    // The link's target does not exist. Opening the partial name for writing in the ordinary way
    // would follow the link and create "caught" outside the mirror.
    std::filesystem::create_symlink(elsewhere.path() + "caught", mirror.path() + "util/" + partialFileName("x.lha"));
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    for (const char* directory : {"game", "util/tools/deeper"}) {
        EXPECT_EQ(downloadFile(*app, directory, "x.lha", recordProgress), 0) << directory;
        EXPECT_EQ(dosTakeConsole(), std::string(directory) + "/x.lha: Could not open file\n") << directory;
    }
    // The result is left open on purpose, as the test asks only where the bytes went.
    downloadFile(*app, "util", "x.lha", recordProgress);
    dosTakeConsole();
    // Covers all three downloads at once: neither x.lha, "deeper" nor "caught" may have appeared
    // there.
    EXPECT_TRUE(listDirectory(elsewhere.path()).empty());
}

TEST_F(DownloadJobsTest, RefusesPathsThatCouldLeaveTheMirror) {
    ScriptServer server({});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    // A directory is refused if it starts with a slash, has a part that is empty, "." or "..", or
    // contains a colon. A trailing slash counts as an empty part. A name must be one non-empty
    // part without slash or colon, and not null. An empty directory is allowed, so the row that
    // has one is refused for its name.
    const struct {
        const char* dirPath;
        const char* name;
    } cases[] = {
        {"..", "x.lha"},        {"game/../..", "x.lha"}, {"/etc", "x.lha"},    {"game//puzzle", "x.lha"},
        {"game/", "x.lha"},     {".", "x.lha"},          {"Work:game", "x.lha"}, {"game", ".."},
        {"game", "."},          {"game", ""},            {"game", "a/b"},      {"game", "x:y"},
        {"", ".."},             {"game", nullptr},
    };
    for (const auto& c : cases) {
        // The name is replaced by an empty string for the message because streaming a null char
        // pointer is undefined.
        EXPECT_EQ(downloadFile(*app, c.dirPath, c.name, recordProgress), 0) << c.dirPath << " " << (c.name ? c.name : "");
        // The line carries no file name here, unlike those of failures that come after the path
        // was accepted.
        EXPECT_EQ(dosTakeConsole(), "Could not open file\n");
    }
    // The path is judged before any network work, so the server never sees a connection.
    EXPECT_EQ(server.connectionCount(), 0u);
    EXPECT_TRUE(listDirectory(mirror.path()).empty());
}

// lastTransfer is checked after each job on the same app, so values left over from the job before
// would show.
TEST_F(DownloadJobsTest, TheReportSaysWhatTheLastJobDidAndWhere) {
    ScriptServer server({{contentLengthResponse("seven b")},
                         {contentLengthResponse("gone", "404 Not Found")},
                         {contentLengthResponse("busy", "503 Service Unavailable")}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    const std::string where = "127.0.0.1:" + std::to_string(server.port());

    EXPECT_EQ(downloadFile(*app, "game", "x.lha", recordProgress), 1);
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_OK);
    EXPECT_EQ(app->lastTransfer.server, where);
    EXPECT_EQ(app->lastTransfer.localPath, mirror.path() + "game/x.lha");
    // The length of the body "seven b".
    EXPECT_EQ(app->lastTransfer.bytes, 7);
    EXPECT_EQ(app->lastTransfer.httpStatus, 200);
    EXPECT_EQ(transferFailureText(app->lastTransfer), "");

    EXPECT_EQ(downloadFile(*app, "game", "y.lha", recordProgress), 0);
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_NOT_FOUND);
    EXPECT_EQ(app->lastTransfer.localPath, mirror.path() + "game/y.lha");
    // The 404 did carry the body "gone", but an error page does not count as received file bytes,
    // and the 7 of the job before must not linger.
    EXPECT_EQ(app->lastTransfer.bytes, 0);
    EXPECT_EQ(transferFailureText(app->lastTransfer), "Not found on the server");

    EXPECT_EQ(downloadIndex(*app, recordProgress), 0);
    EXPECT_EQ(app->lastTransfer.localPath, mirror.path() + "FULLINDEX.readme");
    EXPECT_EQ(transferFailureText(app->lastTransfer), "The server answered 503");
    dosTakeConsole();

    const RefusingPort refusing;
    // Needs an app of its own because the server is set when the app is made; the mirror is the
    // same.
    auto unreachable = makeApp(mirror.path(), loopbackServer(refusing.port()));
    EXPECT_EQ(downloadIndex(*unreachable, recordProgress), 0);
    EXPECT_EQ(transferFailureText(unreachable->lastTransfer),
              "Could not connect to 127.0.0.1:" + std::to_string(refusing.port()) + " — check the server in Prefs");
    EXPECT_EQ(dosTakeConsole(), "FULLINDEX.readme: Could not connect\n");
}

// The file a job writes while the body arrives: always named to fit, whatever the target's name.
std::string partialBeside(const std::string& directory, const std::string& name) {
    return directory + partialFileName(name);
}

TEST_F(DownloadJobsTest, AFileThatCannotBeWrittenWholeLeavesTheEarlierFileWithItsOwnLine) {
    // An index line of 300 bytes, which is as good a body for an archive.
    const std::string body = "util x.lha 300 :" + std::string(283, 'n') + "\n";
    // Both jobs write through a partial file, so both must fail in the same way when that file
    // cannot take the bytes.
    for (const bool index : {true, false}) {
        ScriptServer server({{contentLengthResponse(body)}});
        TempDir mirror;
        const std::string directory = index ? mirror.path() : mirror.path() + "util/";
        const std::string name = index ? "FULLINDEX.readme" : "x.lha";
        writeFile(directory + name, "earlier bytes");
        // Every write to /dev/full fails with "no space left on the device".
        dosDivertNewFile(partialBeside(directory, name), "/dev/full");
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        EXPECT_EQ(index ? downloadIndex(*app, recordProgress) : downloadFile(*app, "util", "x.lha", recordProgress), 0);
        dosDivertNewFile(partialBeside(directory, name), "");
        // The console names the file relative to the mirror, while the report below gives its full
        // local path.
        EXPECT_EQ(dosTakeConsole(), (index ? "" : "util/") + name + ": Disk full\n");
        EXPECT_EQ(app->lastTransfer.code, TRANSFER_DISK_FULL);
        EXPECT_EQ(transferFailureText(app->lastTransfer), "Could not write to " + directory + name + ": disk full");
        // The body went to the partial name, so the failed write never reached the target.
        EXPECT_EQ(readFile(directory + name), "earlier bytes");
        EXPECT_EQ(listDirectory(directory), index ? (std::vector<std::string>{"FULLINDEX.readme"})
                                                  : (std::vector<std::string>{"x.lha"}));
    }
}

TEST_F(DownloadJobsTest, AWriteProtectedDirectoryHasItsOwnLine) {
    ScriptServer server({{contentLengthResponse("new bytes")}});
    TempDir mirror;
    writeFile(mirror.path() + "util/x.lha", "earlier bytes");
    // Another user must be able to pass through the mirror's top directory to reach util, or the
    // job would fail for the wrong reason.
    std::filesystem::permissions(mirror.path(), std::filesystem::perms(0755));
    // Reading and searching stay allowed, but no file can be created, so the partial file is where
    // the job fails.
    std::filesystem::permissions(mirror.path() + "util", std::filesystem::perms(0555));
    // The super-user is not held back by permission bits, so the job has to run without those
    // rights. Each check returns its own number, which tells from the outcome which one failed.
    const int outcome = runUnprivileged([&] {
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        if (downloadFile(*app, "util", "x.lha", nullptr) != 0) return 1;
        if (dosTakeConsole() != "util/x.lha: Directory is write-protected\n") return 2;
        return app->lastTransfer.code == TRANSFER_WRITE_PROTECTED ? 0 : 3;
    });
    // Must come before the skip, which leaves the test at once; the directory has to be writable
    // again for its contents to be removed.
    std::filesystem::permissions(mirror.path() + "util", std::filesystem::perms(0755));
    if (outcome == -1) GTEST_SKIP() << "no way to run without the super-user's rights here";
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(readFile(mirror.path() + "util/x.lha"), "earlier bytes");
    EXPECT_EQ(listDirectory(mirror.path() + "util"), std::vector<std::string>{"x.lha"});
}

TEST_F(DownloadJobsTest, AnArchiveShadowedByADirectoryCannotReplaceItAndSaysSo) {
    ScriptServer server({{contentLengthResponse("archive bytes")}});
    TempDir mirror;
    // Creates x.lha as a directory with a file in it. A file cannot be renamed over a directory,
    // so the download succeeds up to its very last step.
    writeFile(mirror.path() + "util/x.lha/inside", "a file in a directory named like the archive");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "util/x.lha: Could not replace file\n");
    EXPECT_EQ(transferFailureText(app->lastTransfer), "Could not put " + mirror.path() + "util/x.lha in place");
    EXPECT_EQ(readFile(mirror.path() + "util/x.lha/inside"), "a file in a directory named like the archive");
    // The one entry is the directory itself; the finished partial file was removed after the
    // rename failed.
    EXPECT_EQ(listDirectory(mirror.path() + "util"), std::vector<std::string>{"x.lha"});
}

TEST_F(DownloadJobsTest, NamesUpToTheFileSystemsLimitAreDownloaded) {
    // 255 bytes is the usual limit for one name. A partial name made by simply adding to the
    // target's would pass it at 255, and already at 251 with an addition of more than 4.
    for (const size_t length : {size_t{240}, size_t{251}, size_t{255}}) {
        // The extension takes 4 characters, so 251 times n and ".lha" make the 255.
        const std::string name = std::string(length - 4, 'n') + ".lha";
        ScriptServer server({{contentLengthResponse("long-named archive")}});
        TempDir mirror;
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        EXPECT_EQ(downloadFile(*app, "util", name.c_str(), recordProgress), 1) << length;
        EXPECT_EQ(readFile(mirror.path() + "util/" + name), "long-named archive") << length;
        EXPECT_EQ(listDirectory(mirror.path() + "util"), std::vector<std::string>{name}) << length;
    }
}

TEST_F(DownloadJobsTest, AnIndexAnsweredWithAWebPageIsNoIndex) {
    // The body is the same in every row, so the rows with a plain or binary type can be refused
    // only for what the text contains.
    const std::string page = "<html><body>Sign in to the network</body></html>\n";
    // A page is known by its type, and by its text whatever type the server gave it.
    const struct {
        std::string contentType;
        bool refused;
    } cases[] = {
        {"text/html", true},
        {"Text/HTML; charset=utf-8", true},
        {"application/xhtml+xml", true},
        {"text/plain", true},
        {"application/octet-stream", true},
    };
    for (const auto& c : cases) {
        ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Type: " + c.contentType + "\r\nContent-Length: " +
                              std::to_string(page.size()) + "\r\n\r\n" + page}});
        TempDir mirror;
        writeFile(mirror.path() + "FULLINDEX.readme", "earlier index");
        auto app = makeApp(mirror.path(), loopbackServer(server.port()));
        EXPECT_EQ(downloadIndex(*app, recordProgress), c.refused ? 0 : 1) << c.contentType;
        EXPECT_EQ(dosTakeConsole(), c.refused ? "FULLINDEX.readme: The server's answer is not an index\n" : "") << c.contentType;
        EXPECT_EQ(transferFailureText(app->lastTransfer), "The server's answer is not an index: it is a web page");
        // The page never takes the place of the earlier index, which stays usable until a real one
        // arrives.
        EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), c.refused ? "earlier index" : page) << c.contentType;
        EXPECT_EQ(listDirectory(mirror.path()), std::vector<std::string>{"FULLINDEX.readme"});
    }
}

}  // namespace
