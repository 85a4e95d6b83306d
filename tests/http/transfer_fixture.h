// What the transfer tests share: a temporary directory, a recording ProgressCallback, an AppContext, clean seams.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "http/progress_callback.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"

// A directory below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The directory with a trailing '/', as a mirror path has it.
    std::string path() const { return directory.string() + "/"; }

private:
    std::filesystem::path directory;
};

std::optional<std::string> readFile(const std::string& path);
// count random bytes, the same for the same seed.
std::string randomBytes(size_t count, unsigned seed);
void writeFile(const std::string& path, const std::string& bytes);
// The names of the entries of a directory, sorted.
std::vector<std::string> listDirectory(const std::string& path);
// A lock on the directory at path (null when there is none), for the calls on its entries.
inline OwnedLock directoryLock(const std::string& path) { return OwnedLock(Lock(path.c_str(), ACCESS_READ)); }

// The calls the recording callback received, as (current, maximum), leaving out the calls made
// while the transfer waits: those repeat the call before them ((0, -1) before the first).
using ProgressCalls = std::vector<std::pair<LONG, LONG>>;
ProgressCalls& progressCalls();
// How many calls repeated the one before, since the last reset.
int& idleProgressCalls();
// The recording callback answers "stop" at this call of progressCalls() (1-based); 0 never.
void stopAtProgressCall(int call);
// The recording callback answers "stop" at this repeating call (1-based); 0 never.
void stopAtIdleCall(int call);
LONG recordProgress(TransferContext* owner, QUAD current, QUAD maximum);

std::unique_ptr<AppContext> makeApp(const std::string& mirrorPath, const std::string& server);
std::string loopbackServer(unsigned short port);

// Every test starts with the seams off, the default limits, the virtual clock and the console captured.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
