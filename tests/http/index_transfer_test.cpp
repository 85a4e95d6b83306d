// The index against nginx on loopback: gzip-coded with "gzip on" and with "gzip_static on", plain from a
// server that ignores Accept-Encoding, and not sent again while it has not changed (304).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/download_jobs.h"
#include "http/http_connection.h"
#include "platform/dos/dos_testing.h"
#include "real_servers.h"
#include "repository/saved_index.h"
#include "transfer_fixture.h"

namespace {

// An index of lines lines as a repository writes one: categories, archive names, sizes, descriptions.
std::string generatedIndex(int lines, unsigned seed) {
    static const char* const categories[] = {"game/puzzle", "game/action", "util/arc", "util/dir", "gfx/edit",
                                             "mus/play",    "dev/c",       "comm/net", "text/edit", "misc/emu"};
    static const char* const words[] = {"player",  "editor", "for",     "the",    "with",     "support", "new",
                                        "version", "fast",   "archive", "viewer", "classic",  "tool",    "and",
                                        "port",    "of",     "a",       "game",   "graphics", "sound",   "update",
                                        "fixes",   "small",  "utility", "files",  "network",  "client",  "library"};
    // A fixed seed makes the text repeatable: the standard defines mt19937's sequence, and plain %
    // is used instead of a distribution, whose results may differ between libraries.
    std::mt19937 random(seed);
    std::ostringstream text;
    text << "; index of the repository\n";
    for (int line = 0; line < lines; ++line) {
        // The line number in the archive name keeps names unique within one index; sizes run from
        // 1000 to 5000999.
        text << categories[random() % std::size(categories)] << " Archive" << line << ".lha " << 1000 + random() % 5000000
             << " :";
        // Descriptions have 4 to 11 words from a short list, and that repetition is what lets gzip
        // reach the factor of three the tests ask for.
        const int length = 4 + static_cast<int>(random() % 8);
        for (int word = 0; word < length; ++word) text << ' ' << words[random() % std::size(words)];
        text << '\n';
    }
    return text.str();
}

// nginx serving root with the given directives for the index, logging the bytes of every answer.
struct LoggingNginx {
    std::string log;
    ServerProcess process;

    LoggingNginx(const std::string& root, const std::string& work, const std::string& indexDirectives) {
        // Set before the server starts, because the callback below writes this path into the
        // access_log directive. work is a plain prefix: "plain-" at its end gives a log named
        // "plain-wire.log".
        log = work + "wire.log";
        // The configuration is built inside the callback because its listen line needs the port,
        // which is known only there.
        process = startOnFreePort([&](unsigned short port) {
            return startNginx(work,
                              "  log_format wire '$status $bytes_sent';\n"
                              "  server {\n"
                              "    listen 127.0.0.1:" + std::to_string(port) + ";\n"
                              "    root " + root + ";\n"
                              "    access_log " + log + " wire;\n"
                              "    location = /share/FULLINDEX.readme { " + indexDirectives + " }\n"
                              "  }\n",
                              port);
        });
    }
    // The status and bytes sent of the answer of that number (from 1), as "200 123456"; nginx
    // writes its line once the answer is out, so it is waited for a little.
    std::string answer(std::size_t number) const {
        // 500 looks 10 ms apart give the line about five seconds to appear. The log is reopened
        // and counted anew each time, so one that does not exist yet just counts as no lines.
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::ifstream in(log);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= number) return lines[number - 1];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Long enough for both readers below: status() makes "no " of it and bytes() makes 0, so a
        // missing answer fails a status comparison instead of throwing in substr.
        return "no answer";
    }
    std::string status(std::size_t number) const { return answer(number).substr(0, 3); }
    // In "200 123456" the number starts at index 4, after the status and the blank. nginx's
    // $bytes_sent includes the response headers, so this is more than the body alone.
    long long bytes(std::size_t number) const { return std::atoll(answer(number).substr(4).c_str()); }
};

// What a refresh does with the index: asks with the saved validators, and keeps a new index.
struct Fetched {
    LONG result = 0;
    bool notModified = false;
    std::string text;
};

// State passes from call to call through the mirror directory: the first call on an empty mirror
// has no validators to send, and a later one sends those the earlier call saved. A result of 1 is
// success, for an unchanged index too.
Fetched fetchIndex(AppContext& app) {
    IndexTransfer index;
    if (const auto saved = findSavedIndex(*app.prefs->mirrorPath)) {
        index.ifNoneMatch = saved->etag;
        index.ifModifiedSince = saved->lastModified;
    }
    Fetched fetched;
    // index works both ways: it carries the validators into the request and brings back the text
    // and whether the server answered that nothing changed.
    fetched.result = downloadIndex(app, recordProgress, index);
    fetched.notModified = index.notModified;
    fetched.text = index.text;
    // An unchanged index must not be kept again, since no new text came with it. For a new one the
    // result of saving replaces that of the download, so a failed save shows in the result too.
    if (fetched.result == 1 && !index.notModified) fetched.result = keepFetchedIndex(app, index);
    return fetched;
}

class IndexTransferTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // The servers are real processes that run on real time, so the virtual clock is switched
        // off, after the base set-up so that this choice stands.
        dosUseVirtualClock(false);
        index = generatedIndex(20000, 7);
        writeFile(root.path() + "share/FULLINDEX.readme", index);
    }

    // root is the tree the servers publish, work takes nginx's log, and mirror is the client's
    // side, where the saved index is looked for.
    TempDir root;
    TempDir work;
    TempDir mirror;
    std::string index;
};

// The name does more than label: the test compares it with "gzip_static" to prepare the .gz file,
// and it becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores.
struct ServerSetting {
    const char* name;
    const char* directives;
    bool gzipped;  // the index travels gzip-coded
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const ServerSetting& setting, std::ostream* out) { *out << setting.name; }

class IndexOverNginxTest : public IndexTransferTest, public ::testing::WithParamInterface<ServerSetting> {};

// Each fetchIndex sends one request, so the log's line numbers follow the order of the calls: 1 is
// the first fetch, 2 the repeated one.
TEST_P(IndexOverNginxTest, ArrivesWholeAndIsNotSentAgainWhileItIsUnchanged) {
    const ServerSetting& setting = GetParam();
    if (std::string(setting.name) == "gzip_static") {
        // gzip_static sends a ready-made .gz from beside the file, so it has to exist before the
        // first request. -k keeps the plain file, and -n leaves name and time out of the gzip
        // header.
        ASSERT_EQ(std::system(("gzip -9 -k -n " + root.path() + "share/FULLINDEX.readme").c_str()), 0);
    }
    const LoggingNginx server(root.path(), work.path(), setting.directives);
    ASSERT_EQ(server.process.error(), "");
    auto app = makeApp(mirror.path(), loopbackServer(server.process.port()));

    const Fetched first = fetchIndex(*app);
    ASSERT_EQ(first.result, 1) << dosTakeConsole();
    EXPECT_FALSE(first.notModified);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), index);
    const long long firstBytes = server.bytes(1);
    EXPECT_EQ(server.status(1), "200");
    // Compressed, the bytes on the wire are a fraction of the text; plain, all of it.
    if (setting.gzipped) {
        // The client's count is of coded bytes, not of the unpacked text: for an index of 900000
        // bytes it must stay below 300000.
        EXPECT_LT(app->lastTransfer.bytes * 3, static_cast<QUAD>(index.size()));
    } else {
        // Exact equality also shows that the client's count leaves out the headers, unlike
        // nginx's.
        EXPECT_EQ(app->lastTransfer.bytes, static_cast<QUAD>(index.size()));
    }

    const Fetched second = fetchIndex(*app);
    EXPECT_EQ(second.result, 1);
    EXPECT_TRUE(second.notModified);
    EXPECT_EQ(server.status(2), "304");
    const long long secondBytes = server.bytes(2);
    // A 304 has headers but no body, so it must cost under a hundredth: after 500000 bytes, fewer
    // than 5000.
    EXPECT_LT(secondBytes * 100, firstBytes);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), index);
    std::cout << setting.name << ": index " << index.size() << " bytes, first refresh " << firstBytes
              << " bytes on the wire, second " << secondBytes << " (" << static_cast<double>(secondBytes) / firstBytes
              << " of the first)\n";

    // A changed index is fetched anew, and its own validators replace the old.
    const std::string changed = generatedIndex(20001, 8);
    writeFile(root.path() + "share/FULLINDEX.readme", changed);
    // Last-Modified counts whole seconds, so a rewrite within the same second could look
    // unchanged; an hour ahead makes the time differ for certain.
    std::filesystem::last_write_time(root.path() + "share/FULLINDEX.readme",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    if (std::string(setting.name) == "gzip_static") {
        // gzip does not overwrite an existing .gz without asking, so the old one goes first.
        // Compressing after the time was set matters too, as gzip gives its output the time of its
        // input.
        std::filesystem::remove(root.path() + "share/FULLINDEX.readme.gz");
        ASSERT_EQ(std::system(("gzip -9 -k -n " + root.path() + "share/FULLINDEX.readme").c_str()), 0);
    }
    const Fetched third = fetchIndex(*app);
    EXPECT_EQ(third.result, 1);
    EXPECT_FALSE(third.notModified);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), changed);
    // Unchanged now refers to the second index: had the old validators stayed, the server would
    // have sent the text again.
    EXPECT_TRUE(fetchIndex(*app).notModified);
    EXPECT_EQ(dosTakeConsole(), "");
}

// nginx compresses just text/html unless gzip_types widens it, and skips short answers unless
// gzip_min_length lowers the bound.
INSTANTIATE_TEST_SUITE_P(
    Settings, IndexOverNginxTest,
    ::testing::Values(ServerSetting{"gzip_on", "gzip on; gzip_types *; gzip_min_length 1;", true},
                      ServerSetting{"gzip_static", "gzip_static on;", true},
                      ServerSetting{"no_gzip", "gzip off;", false}),
    [](const auto& setting) { return std::string(setting.param.name); });

TEST_F(IndexTransferTest, GzipTakesAFractionOfThePlainIndexsBytes) {
    // The two prefixes keep the servers' logs apart, so that answer 1 of each is its own.
    const LoggingNginx plain(root.path(), work.path() + "plain-", "gzip off;");
    const LoggingNginx coded(root.path(), work.path() + "coded-", "gzip on; gzip_types *; gzip_comp_level 6;");
    ASSERT_EQ(plain.process.error(), "");
    ASSERT_EQ(coded.process.error(), "");
    // Each client needs an empty mirror: in a shared one the second would send the validators the
    // first had saved, and could get a 304 instead of the index.
    TempDir other;
    auto plainApp = makeApp(mirror.path(), loopbackServer(plain.process.port()));
    auto codedApp = makeApp(other.path(), loopbackServer(coded.process.port()));
    ASSERT_EQ(fetchIndex(*plainApp).result, 1);
    ASSERT_EQ(fetchIndex(*codedApp).result, 1);
    EXPECT_EQ(readFile(other.path() + "FULLINDEX.readme"), index);
    const long long plainBytes = plain.bytes(1);
    const long long codedBytes = coded.bytes(1);
    // Both figures come from nginx's logs, so the headers are included on either side.
    EXPECT_LT(codedBytes * 3, plainBytes);
    std::cout << "index " << index.size() << " bytes: " << codedBytes << " bytes on the wire with gzip, " << plainBytes
              << " without (" << static_cast<double>(codedBytes) / plainBytes << ")\n";
}

TEST_F(IndexTransferTest, PythonsServerSendsItPlainAndAnswers304ToItsLastModified) {
    RealServer server = RealServer::python(root.path());
    ASSERT_EQ(server.error(), "");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    ASSERT_EQ(fetchIndex(*app).result, 1);
    EXPECT_EQ(app->lastTransfer.bytes, static_cast<QUAD>(index.size()));
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(findSavedIndex(mirror.path()));
    EXPECT_NE(findSavedIndex(mirror.path())->lastModified, "");
    EXPECT_TRUE(fetchIndex(*app).notModified);
    // Zero shows that the count belongs to the latest transfer and is not left over from the full
    // one before.
    EXPECT_EQ(app->lastTransfer.bytes, 0);
    EXPECT_EQ(readFile(mirror.path() + "FULLINDEX.readme"), index);
}

}  // namespace
