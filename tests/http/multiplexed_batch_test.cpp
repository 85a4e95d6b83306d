// A batch on several connections at once, against servers that keep, close, refuse and mis-answer
// them: every file arrives whole, each ends once, a stop keeps what can be resumed, a full disk ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http/download_batch.h"
#include "http/download_jobs.h"
#include "http/multiplexed_batch.h"
#include "http/partial_download.h"
#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "repository/partial_file.h"
#include "real_servers.h"
#include "server_process.h"
#include "transfer_fixture.h"

namespace {

constexpr std::size_t FILES = 30;

// FILES files in three directories below root/share, of sizes from a few bytes to 70 KB; every
// fifth a ".txt", which the script server sends chunked.
struct Served {
    std::vector<BatchFile> files;
    std::map<std::string, std::string> bytes;  // by path below the mirror

    explicit Served(const std::string& root) {
        for (std::size_t i = 0; i < FILES; ++i) {
            const std::string directory = "dir" + std::to_string(i % 3);
            const std::string name = "file" + std::to_string(i) + (i % 5 == 4 ? ".txt" : ".lha");
            const std::string content = randomBytes(1 + (i * 7919) % 70000, static_cast<unsigned>(i));
            writeFile(root + "share/" + directory + "/" + name, content);
            bytes[directory + "/" + name] = content;
            files.push_back(BatchFile{directory, name, static_cast<QUAD>(content.size()), false,
                                          static_cast<QUAD>(content.size())});
        }
    }
};

// Does what the commands do with what the batch tells: keeps each file's result and halt, and
// fetches a file alone with downloadFile.
class Recorder final : public BatchListener {
public:
    Recorder(AppContext& app, const std::vector<BatchFile>& files) : app_(app), files_(files) {}

    void fileEnded(std::size_t file, LONG result, std::optional<BatchHalt> halt) override {
        ended.push_back({file, result});
        codes[file] = app_.lastTransfer.code;
        kept[file] = app_.lastTransfer.keptToResume;
        if (halt) halts.push_back(*halt);
    }
    void fileUnderWay(std::size_t file) override { underWay.push_back(file); }
    LONG fetchAlone(std::size_t file, QUAD) override {
        ++alone;
        const BatchFile& wanted = files_[file];
        return downloadFile(app_, wanted.directory.c_str(), wanted.name.c_str(), recordProgress, wanted.partialsThere,
                            wanted.indexSize);
    }

    std::vector<std::pair<std::size_t, LONG>> ended;
    std::map<std::size_t, TransferError> codes;
    std::map<std::size_t, QUAD> kept;
    std::vector<std::size_t> underWay;
    std::vector<BatchHalt> halts;
    int alone = 0;

private:
    AppContext& app_;
    const std::vector<BatchFile>& files_;
};

class MultiplexedBatchTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // The servers here run on real time; the deadlines are short so that a silent one costs little.
        dosUseVirtualClock(false);
        transferLimits().idleMilliseconds = 600;
    }
    void TearDown() override {
        app.reset();  // with the connection it keeps
        TransferTest::TearDown();
    }

    // Runs the batch against the server at port with the given connections, the way the commands do.
    void runBatch(unsigned short port, LONG connections) {
        app = makeApp(mirror.path(), loopbackServer(port));
        recorder = std::make_unique<Recorder>(*app, served.files);
        beginDownloadBatch(*app);
        runMultiplexedBatch(*app, served.files, connections, recordProgress, *recorder);
        endDownloadBatch(*app);
        settled = takeSettledFiles(*app);
    }

    // Every file ended once, done, and is on disk byte for byte, with nothing left beside it.
    // noneAlone: and none needed downloadFile's way, which a server that refuses further
    // connections may cost a file or two when the machine is slow to see the first one answered.
    void expectEveryFileWhole(bool noneAlone = true) {
        std::multiset<std::size_t> endedFiles;
        for (const auto& [file, result] : recorder->ended) {
            endedFiles.insert(file);
            EXPECT_EQ(result, 1) << served.files[file].name << " " << recorder->codes[file];
        }
        std::multiset<std::size_t> everyFile;
        for (std::size_t file = 0; file < FILES; ++file) everyFile.insert(file);
        EXPECT_EQ(endedFiles, everyFile);
        EXPECT_EQ(settled.size(), FILES);
        for (const TransferReport& report : settled) EXPECT_EQ(report.code, TRANSFER_OK) << report.localPath;
        for (const auto& [path, bytes] : served.bytes) EXPECT_TRUE(readFile(mirror.path() + path) == bytes) << path;
        for (const char* directory : {"dir0", "dir1", "dir2"})
            EXPECT_EQ(listDirectory(mirror.path() + directory).size(), FILES / 3) << directory;
        EXPECT_EQ(dosTakeConsole(), "");
        // The fallbacks keep the files on the batch's own connections: none needed downloadFile's way.
        if (noneAlone) {
            EXPECT_EQ(recorder->alone, 0);
        }
        EXPECT_TRUE(recorder->halts.empty());
    }

    TempDir root;
    TempDir work;
    TempDir mirror;
    Served served{root.path()};
    std::unique_ptr<AppContext> app;
    std::unique_ptr<Recorder> recorder;
    std::vector<TransferReport> settled;
};

ServerProcess startPipelineServer(const std::string& root, const std::string& mode) {
    const std::string program = findExecutable("python3");
    if (program.empty()) return ServerProcess::notStarted("python3 is not installed");
    return startOnFreePort([&](unsigned short port) {
        ServerProcess server;
        server.start({program, RAVEL_PIPELINE_SERVER, root, std::to_string(port), mode}, port);
        return server;
    });
}

// nginx serving root with settings of its own in its server block.
ServerProcess startNginxWith(const std::string& root, const std::string& workDirectory, const std::string& settings) {
    return startOnFreePort([&](unsigned short port) {
        return startNginx(workDirectory,
                          "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root + ";\n" +
                              settings + "  }\n",
                          port);
    });
}

TEST_F(MultiplexedBatchTest, NginxThatClosesEveryThirdAnswerStillGivesEveryFileWhole) {
    ServerProcess server = startNginxWith(root.path(), work.path(), "    keepalive_requests 3;\n");
    ASSERT_EQ(server.error(), "");
    runBatch(server.port(), 4);
    expectEveryFileWhole();
}

TEST_F(MultiplexedBatchTest, AServerThatClosesAfterEveryAnswerStillGivesEveryFileWhole) {
    RealServer server = RealServer::python(root.path());
    ASSERT_EQ(server.error(), "");
    runBatch(server.port(), 4);
    expectEveryFileWhole();
}

// Servers that take no more than one connection, or answer only the first of the requests a read
// brings, are asked with fewer connections or one request at a time, and every file still arrives.
class MisansweringServerTest : public MultiplexedBatchTest, public testing::WithParamInterface<const char*> {};

TEST_P(MisansweringServerTest, EveryFileArrivesWhole) {
    ServerProcess server = startPipelineServer(root.path(), GetParam());
    ASSERT_EQ(server.error(), "");
    runBatch(server.port(), 4);
    expectEveryFileWhole();
}

INSTANTIATE_TEST_SUITE_P(Modes, MisansweringServerTest,
                         testing::Values("one-at-a-time", "close-second", "first-then-close", "first-then-silent"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(MultiplexedBatchTest, OneConnectionAndSixteenGiveTheSameFiles) {
    for (const LONG connections : {1, 16}) {
        SCOPED_TRACE(connections);
        // A server of its own for each run: one that still counts the last run's connection as
        // open, not having read its close yet, would close this run's first one too.
        ServerProcess server = startPipelineServer(root.path(), "close-second");
        ASSERT_EQ(server.error(), "");
        for (const auto& [path, bytes] : served.bytes) std::remove((mirror.path() + path).c_str());
        runBatch(server.port(), connections);
        expectEveryFileWhole(connections == 1);
    }
}

// The rate limit holds for the batch as a whole, however many connections share it.
TEST_F(MultiplexedBatchTest, TheConnectionsShareTheRateLimit) {
    ServerProcess server = startNginxWith(root.path(), work.path(), "");
    ASSERT_EQ(server.error(), "");
    dosUseVirtualClock(true);
    transferLimits().idleMilliseconds = 30000;  // the limit's waits are the virtual clock's
    QUAD bytes = 0;
    for (const BatchFile& file : served.files) bytes += file.indexSize;
    app = makeApp(mirror.path(), loopbackServer(server.port()));
    app->prefs->rateLimit = "200K";
    recorder = std::make_unique<Recorder>(*app, served.files);
    const long long before = dosVirtualTicksWaited();
    beginDownloadBatch(*app);
    runMultiplexedBatch(*app, served.files, 4, recordProgress, *recorder);
    endDownloadBatch(*app);
    settled = takeSettledFiles(*app);
    expectEveryFileWhole();
    // The bytes at 200 KB a second, less the fifth of a second the bucket starts with; the time
    // that really passes meanwhile counts towards the limit too.
    const double expected = static_cast<double>(bytes) / (200 * 1024) - 0.2;
    const double seconds = static_cast<double>(dosVirtualTicksWaited() - before) / TICKS_PER_SECOND;
    EXPECT_NEAR(seconds, expected, expected * 0.1);
}

// Stop during the batch ends every transfer under way; a body cut off keeps its bytes with the
// info that lets the next download ask for the rest, and a file not begun is not reported.
TEST_F(MultiplexedBatchTest, StopKeepsTheResumableBytesOfEveryTransferUnderWay) {
    ServerProcess server = startNginxWith(root.path(), work.path(), "    limit_rate 40k;\n");
    ASSERT_EQ(server.error(), "");
    // The rate limit's pauses are nginx's own, not a silence.
    transferLimits().idleMilliseconds = 10000;
    stopAtProgressCall(20);
    runBatch(server.port(), 4);
    ASSERT_FALSE(recorder->ended.empty());
    std::size_t stopped = 0;
    for (const auto& [file, result] : recorder->ended) {
        const BatchFile& wanted = served.files[file];
        const std::string directory = mirror.path() + wanted.directory + "/";
        if (result == 1) {
            EXPECT_TRUE(readFile(directory + wanted.name) == served.bytes[wanted.directory + "/" + wanted.name]) << wanted.name;
            continue;
        }
        ASSERT_EQ(result, -1) << wanted.name << " " << static_cast<int>(recorder->codes[file]);
        ++stopped;
        EXPECT_FALSE(readFile(directory + wanted.name)) << "a stopped file never reaches its name";
        const QUAD kept = recorder->kept[file];
        if (kept == 0) continue;
        const std::optional<std::string> partial = readFile(directory + partialFileName(wanted.name));
        ASSERT_TRUE(partial) << wanted.name;
        EXPECT_EQ(static_cast<QUAD>(partial->size()), kept);
        EXPECT_TRUE(served.bytes[wanted.directory + "/" + wanted.name].compare(0, partial->size(), *partial) == 0);
        const OwnedLock lock = directoryLock(directory);
        const std::optional<PartialInfo> info = readPartialInfo(lock.get(), wanted.name);
        ASSERT_TRUE(info) << wanted.name;
        EXPECT_EQ(info->length, wanted.indexSize);
    }
    EXPECT_GE(stopped, 1u);
    EXPECT_LT(recorder->ended.size(), FILES);
    const bool someKept = std::any_of(recorder->kept.begin(), recorder->kept.end(), [](const auto& k) { return k.second > 0; });
    EXPECT_TRUE(someKept) << "nginx's ETag lets a body cut off be resumed";
}

// A full disk ends the batch at the file it could not write: the files under way are cut off and
// the rest never asked for.
TEST_F(MultiplexedBatchTest, AFullDiskEndsTheBatch) {
    ServerProcess server = startNginxWith(root.path(), work.path(), "");
    ASSERT_EQ(server.error(), "");
    const BatchFile& full = served.files[5];
    dosLimitFileSpace(mirror.path() + full.directory + "/" + partialFileName(full.name), 100);
    runBatch(server.port(), 4);
    dosLimitFileSpace(mirror.path() + full.directory + "/" + partialFileName(full.name), -1);
    EXPECT_EQ(recorder->codes[5], TRANSFER_DISK_FULL);
    EXPECT_EQ(recorder->halts, std::vector<BatchHalt>{BatchHalt::DiskFull});
    EXPECT_LT(recorder->ended.size(), FILES);
    EXPECT_NE(dosTakeConsole().find(full.directory + "/" + full.name + ": "), std::string::npos);
    EXPECT_FALSE(readFile(mirror.path() + served.files.back().directory + "/" + served.files.back().name))
        << "the last file was never fetched";
}

}  // namespace
