// The download jobs against real servers on loopback: nginx (keep-alive, redirects, chunked) and python's http.server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/download_jobs.h"
#include "platform/dos/dos_testing.h"
#include "real_servers.h"
#include "transfer_fixture.h"

namespace {

// A small repository below root/share, with the bytes each file holds.
struct Repository {
    // The sizes match the contents below, 200000 and 4096 bytes. The second name has a space,
    // which the client must encode in its request.
    std::string index = "game/puzzle x.lha 200000 : A puzzle\nutil my file.lha 4096 : Spaces in the name\n";
    std::string archive = randomBytes(200000, 1);
    std::string spaced = randomBytes(4096, 2);
    std::string text;

    // root must end in a slash, as the paths are joined to it directly. The servers publish root
    // itself, so share/ is part of every URL path.
    explicit Repository(const std::string& root) {
        // Each line is 32 bytes plus the digits of its number, 142890 bytes in all, so the body is
        // much larger than a single small read.
        for (int line = 0; line < 4000; ++line) text += "Line " + std::to_string(line) + " of a text served with SSI\n";
        writeFile(root + "share/FULLINDEX.readme", index);
        writeFile(root + "share/game/puzzle/x.lha", archive);
        writeFile(root + "share/util/my file.lha", spaced);
        writeFile(root + "share/ssi/chunked.txt", text);
    }
};

class RealServersTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // Set after the base class's SetUp so that this choice stands: the servers are separate
        // processes, and they run in real time.
        dosUseVirtualClock(false);
    }
};

TEST_F(RealServersTest, NginxServesTheIndexFilesRedirectsChunkedBodiesAnd404AtOnce) {
    TempDir root;
    TempDir work;
    TempDir mirror;
    const Repository repository(root.path());
    RealServer server = RealServer::nginx(root.path(), work.path());
    ASSERT_EQ(server.error(), "");
    ASSERT_NE(rawResponseHead(server.port(), "/share/ssi/chunked.txt").find("Transfer-Encoding: chunked"),
              std::string::npos)
        << "nginx must send the SSI file chunked for this test to mean anything";

    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(downloadIndex(*app, recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), repository.index);
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), repository.archive);
    EXPECT_EQ(downloadFile(*app, "util", "my file.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "util/my file.lha"), repository.spaced);
    EXPECT_EQ(downloadFile(*app, "ssi", "chunked.txt", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "ssi/chunked.txt"), repository.text);
    EXPECT_EQ(downloadFile(*app, "moved", "relative.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "moved/relative.lha"), repository.archive);
    EXPECT_EQ(downloadFile(*app, "moved", "absolute.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "moved/absolute.lha"), repository.archive);
    EXPECT_EQ(dosTakeConsole(), "");
    EXPECT_EQ(downloadFile(*app, "game", "missing.lha", recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "game/missing.lha: Not found\n");
    // nginx keeps each connection open for 60 s: a client that waited for the close would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(RealServersTest, PythonHttpServerServesTheIndexAndFiles) {
    TempDir root;
    TempDir mirror;
    const Repository repository(root.path());
    RealServer server = RealServer::python(root.path());
    ASSERT_EQ(server.error(), "");

    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadIndex(*app, recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), repository.index);
    EXPECT_EQ(downloadFile(*app, "game/puzzle", "x.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "game/puzzle/x.lha"), repository.archive);
    EXPECT_EQ(downloadFile(*app, "util", "my file.lha", recordProgress), 1);
    EXPECT_EQ(readFile(mirror.path() + "util/my file.lha"), repository.spaced);
    EXPECT_EQ(dosTakeConsole(), "");
    EXPECT_EQ(downloadFile(*app, "game", "missing.lha", recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "game/missing.lha: Not found\n");
}

}  // namespace
