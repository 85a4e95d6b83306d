// The shared pieces of the transfer tests.
#include "transfer_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"

// Gives transfer tests a temporary directory, file helpers, an application record and a progress
// callback that logs its calls and can ask for a stop. TransferTest puts the socket, limit, clock
// and console hooks into a known state before each test and undoes this afterwards. The progress
// log, idle count and stop settings are process-wide and unlocked, so SetUp must clear them before
// a test sets its own.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravelport-http-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    directory = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal instead of throwing, which from a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::string randomBytes(size_t count, unsigned seed) {
    // The standard fixes this generator's sequence, so the same seed and count give the same bytes
    // on each run.
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, an empty one an empty string.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Replaces any earlier content; the temporary stream closes at the end of the statement, so
    // the bytes are written out before the return.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
// Both count from 1, and 0 means never stop.
int stopCall = 0;
int stopIdleCall = 0;
}  // namespace

ProgressCalls& progressCalls() {
    static ProgressCalls calls;
    return calls;
}

int& idleProgressCalls() {
    static int count = 0;
    return count;
}

void stopAtProgressCall(int call) { stopCall = call; }
void stopAtIdleCall(int call) { stopIdleCall = call; }

LONG recordProgress(TransferContext* owner, QUAD current, QUAD maximum) {
    const std::pair<LONG, LONG> call(current, maximum);
    const std::pair<LONG, LONG> before = progressCalls().empty() ? std::pair<LONG, LONG>(0, -1) : progressCalls().back();
    if (call == before) {
        ++idleProgressCalls();
        return stopIdleCall != 0 && idleProgressCalls() == stopIdleCall ? 1 : 0;
    }
    progressCalls().push_back(call);
    return stopCall != 0 && static_cast<int>(progressCalls().size()) == stopCall ? 1 : 0;
}

std::unique_ptr<AppContext> makeApp(const std::string& mirrorPath, const std::string& server) {
    auto app = std::make_unique<AppContext>();
    app->prefs = std::make_unique<Prefs>();
    app->prefs->mirrorPath = mirrorPath;
    app->prefs->server = server;
    return app;
}

std::string loopbackServer(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

void TransferTest::SetUp() {
    socketTestingReset();
    transferLimits() = TransferLimits{};
    progressCalls().clear();
    idleProgressCalls() = 0;
    stopAtProgressCall(0);
    stopAtIdleCall(0);
    dosUseVirtualClock(true);
    dosCaptureConsole(true);
    // Drops console text captured earlier, so a test reads only its own.
    dosTakeConsole();
}

void TransferTest::TearDown() {
    dosCaptureConsole(false);
    dosUseVirtualClock(false);
    socketTestingReset();
    transferLimits() = TransferLimits{};
    EXPECT_EQ(socketTestingLibraryOpenCount(), 0) << "a connection was left open";
}
