// Redirects: the targets followed, the ones refused, the limit on redirects in a row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http/http_connection.h"
#include "http/http_get.h"
#include "platform/net/socket_testing.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

// Checks which redirects a transfer follows, which it refuses and how many it takes in a row. Most
// cases script an origin server with a redirect and a further answer, then call fetchFrom, which
// connects, runs httpGet and returns the error with whatever reached the local file. The requests
// recorded by the servers show where the transfer went. The redirect's own body is the word
// "moved", so it can be recognised if it ends up in the file or in the progress calls.
std::string redirectTo(const std::string& location, const std::string& status = "301 Moved Permanently") {
    return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved";
}

struct RedirectRun {
    LONG error = -1;
    // Empty when the transfer left no file, which the tests tell apart from a file with no
    // content.
    std::optional<std::string> file;
};

RedirectRun fetchFrom(ScriptServer& server, const char* path = "share/x.lha") {
    TempDir dir;
    HttpConnection connection;
    openConnection(connection);
    const std::string localPath = dir.path() + "x.lha";
    RedirectRun run;
    {
        HttpTransfer transfer(&connection);
        EXPECT_EQ(connectToHost(transfer, "127.0.0.1", server.port()), 0);
        httpGet(transfer, path, localPath.c_str(), recordProgress);
        run.error = transfer.error;
    }
    closeConnection(connection);
    run.file = readFile(localPath);
    return run;
}

std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }
std::string hostLine(const std::string& request) {
    // The request must contain a Host line: with start at npos, substr would throw.
    const size_t start = request.find("Host: ");
    return request.substr(start, request.find("\r\n", start) - start);
}

class RedirectTest : public TransferTest {};

TEST_F(RedirectTest, FollowsAbsoluteHttpUrlsWithTheirPortAndAbsolutePathsOnTheSameServer) {
    // Lives across the cases and holds one answer for each of the two that lead to it, while the
    // origin is made anew each time.
    ScriptServer target({{contentLengthResponse("final-body")}, {contentLengthResponse("root-body!")}});
    const std::string targetHost = "127.0.0.1:" + std::to_string(target.port());
    // The second case has no path, which must become "/". The third keeps its escape and its query
    // but loses "#top", as a fragment is not sent to a server.
    const struct {
        std::string location;
        bool onTarget;
        std::string requestLine;
    } cases[] = {
        {"http://" + targetHost + "/share/x.lha", true, "GET /share/x.lha HTTP/1.1"},
        {"http://" + targetHost, true, "GET / HTTP/1.1"},
        {"/other/a%20b.lha?v=2#top", false, "GET /other/a%20b.lha?v=2 HTTP/1.1"},
    };
    size_t targetRequests = 0;
    for (const auto& c : cases) {
        // The calls pile up in a shared list, so the previous case's must go before front() can
        // speak for this one.
        progressCalls().clear();
        ScriptServer origin({{redirectTo(c.location)}, {contentLengthResponse("same-body")}});
        const RedirectRun run = fetchFrom(origin);
        EXPECT_EQ(run.error, TRANSFER_OK) << c.location;
        EXPECT_NE(run.file, "moved") << "only the final body reaches the file";
        ASSERT_FALSE(progressCalls().empty());
        // The redirect's body is 5 bytes long and the final ones are 9 or 10, so a 5 in the first
        // call would point to the wrong body.
        EXPECT_NE(progressCalls().front().first, 5) << "no progress for the redirect's body";
        // The target's list grows from case to case, so the expected count rises with it and
        // back() is the newest request. The origin gets two: the first one and the followed path.
        const std::vector<std::string> requests = c.onTarget ? target.requests(++targetRequests) : origin.requests(2);
        const std::string& followed = requests.back();
        EXPECT_EQ(requestLine(followed), c.requestLine) << c.location;
        const unsigned short port = c.onTarget ? target.port() : origin.port();
        EXPECT_EQ(hostLine(followed), "Host: 127.0.0.1:" + std::to_string(port)) << c.location;
    }
}

TEST_F(RedirectTest, APermanentRedirect308IsFollowedLike301) {
    ScriptServer server({{redirectTo("/moved/x.lha", "308 Permanent Redirect")}, {contentLengthResponse("arrived")}});
    const RedirectRun run = fetchFrom(server);
    EXPECT_EQ(run.error, TRANSFER_OK);
    EXPECT_EQ(run.file, "arrived");
    EXPECT_EQ(requestLine(server.requests(2).back()), "GET /moved/x.lha HTTP/1.1");
}

TEST_F(RedirectTest, AnIPv6AddressInBracketsIsFollowedAndNamedSoInTheHostLine) {
    ScriptServer target({{contentLengthResponse("over-ipv6")}}, Loopback::IPv6);
    const std::string targetHost = "[::1]:" + std::to_string(target.port());
    ScriptServer origin({{redirectTo("http://" + targetHost + "/share/x.lha", "302 Found")}});
    const RedirectRun run = fetchFrom(origin);
    EXPECT_EQ(run.error, TRANSFER_OK);
    EXPECT_EQ(run.file, "over-ipv6");
    EXPECT_EQ(hostLine(target.requests(1).back()), "Host: " + targetHost);
}

TEST_F(RedirectTest, RefusesTargetsItCannotFollow) {
    for (const std::string location :
         {"ftp://127.0.0.1/x", "relative/x.lha", "http:///x", "http://", "//127.0.0.1/x", "http://127.0.0.1:0/x",
          "http://127.0.0.1:99999/x", "http://bad\thost/x", "http://[::1/x", "http://[127.0.0.1]/x",
          "http://[::1]x/y", "http://[::1]:/x"}) {
        ScriptServer origin({{redirectTo(location, "302 Found")}, {contentLengthResponse("never")}});
        const RedirectRun run = fetchFrom(origin);
        EXPECT_EQ(run.error, TRANSFER_REDIRECT_NOT_FOLLOWABLE) << location;
        EXPECT_FALSE(run.file.has_value()) << location;
        EXPECT_EQ(origin.requests().size(), 1u) << location;
    }
}

TEST_F(RedirectTest, TenRedirectsInARowAreFollowedAndTheEleventhEndsTheTransfer) {
    // The two sides of the limit: with 10 redirects the eleventh request gets "arrived", with 11
    // it gets one redirect too many.
    for (const int redirects : {10, 11}) {
        std::vector<ScriptedAnswer> answers;
        for (int i = 0; i < redirects; ++i)
            answers.push_back({redirectTo("/hop" + std::to_string(i), i % 2 ? "307 Temporary Redirect" : "303 See Other")});
        answers.push_back({contentLengthResponse("arrived")});
        ScriptServer server(std::move(answers));
        const RedirectRun run = fetchFrom(server);
        if (redirects == 10) {
            EXPECT_EQ(run.error, TRANSFER_OK);
            EXPECT_EQ(run.file, "arrived");
        } else {
            EXPECT_EQ(run.error, TRANSFER_TOO_MANY_REDIRECTS);
            EXPECT_FALSE(run.file.has_value());
        }
    }
}

TEST_F(RedirectTest, TheTargetsOutcomeIsTheTransfersOutcome) {
    ScriptServer notFound({{redirectTo("/gone")}, {contentLengthResponse("", "404 Not Found")}});
    EXPECT_EQ(fetchFrom(notFound).error, TRANSFER_NOT_FOUND);

    ScriptServer unknown({{redirectTo("http://elsewhere.example/x")}});
    socketTestingScriptResolver({0, HOST_NOT_FOUND});
    EXPECT_EQ(fetchFrom(unknown).error, TRANSFER_UNKNOWN_HOST);

    ScriptServer noLibrary({{redirectTo("/x")}});
    HttpConnection connection;
    HttpTransfer transfer(&connection);
    openConnection(connection);
    ASSERT_EQ(connectToHost(transfer, "127.0.0.1", noLibrary.port()), 0);
    socketTestingFailOpenLibrary(true);
    TempDir dir;
    httpGet(transfer, "share/x", (dir.path() + "x").c_str(), nullptr);
    EXPECT_EQ(transfer.error, TRANSFER_NO_SOCKET_LIBRARY);
    closeConnection(connection);
}

}  // namespace
