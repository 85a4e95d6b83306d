// A download batch with several connections to the server busy at once on the one task: each
// connection a short queue of requests the server answers in order, every socket in one wait.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/progress_callback.h"
#include "platform/dos/dos.h"

struct Prefs;
struct TransferContext;

// Connections a batch keeps busy unless the preferences say otherwise, and the most it may: a
// handful hides the round trips, and more only crowd the server.
constexpr LONG DEFAULT_BATCH_CONNECTIONS = 4;
constexpr LONG MAX_BATCH_CONNECTIONS = 16;
// Requests outstanding on one connection at most: enough that the server never waits for the
// next one, few enough that a server which drops them costs little to ask again.
constexpr std::size_t PIPELINE_DEPTH = 4;

// "1" to "16"; none for anything else.
std::optional<LONG> parseConnectionCount(std::string_view text);
// The count the preferences set (RAVELPORTCONNECTIONS), else DEFAULT_BATCH_CONNECTIONS.
LONG batchConnectionsOf(const Prefs* prefs);

// A file of the batch, as downloadFile takes it, and its share of the gauge.
struct BatchFileSpec {
    std::string directory;
    std::string name;
    QUAD indexSize = -1;
    bool partialsThere = true;  // the file's directory may hold a partial file of an earlier download
    QUAD sizeHint = 1;
};

// What the batch tells the one who runs it, and asks of it.
class BatchListener {
public:
    virtual ~BatchListener() = default;
    // The file has ended with result (1 done, 0 failed, -1 stopped), its report in the context's
    // lastTransfer; files end in any order. False ends the batch.
    virtual bool fileEnded(std::size_t file, LONG result) = 0;
    // The first file still under way is now this one.
    virtual void fileUnderWay(std::size_t file) = 0;
    // Fetches the file on downloadFile's own path while nothing else is under way, the gauge
    // having passed gaugeDone of the batch's bytes; downloadFile's result.
    virtual LONG fetchAlone(std::size_t file, QUAD gaugeDone) = 0;
};

// Fetches every file with up to connections connections (1 to 16) as downloadFile would, each
// whole file left to the open download batch. Files that need more than a plain GET of the whole
// file (a resume, a redirect, an error answer) take downloadFile's path. The progress callback is
// told the bytes of the whole batch, with the context's sizeHint their sum. Returns when every
// file has ended, when the person stopped (every file under way ends -1, its bytes kept to
// resume where they can be), or when the listener ended the batch (the files under way are cut
// off without a word, their bytes kept to resume).
void runMultiplexedBatch(TransferContext& app, const std::vector<BatchFileSpec>& files, LONG connections,
                         ProgressCallback progress, BatchListener& listener);
