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
struct TransferReport;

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

// Why a failed file ends the whole batch: a disk that takes no more writes would fail every file
// after it too, each fetched in full first, and a server that stopped answering (silent,
// trickling, refusing) would cost each one its connect or its timeout.
enum class BatchHalt { DiskFull, WriteProtected, ServerSilent, ServerRefused };
// The halt a failed file's report calls for, or none; a 408 is an answer, not a silence.
std::optional<BatchHalt> batchHaltOf(const TransferReport& report);

// A file of the batch, as downloadFile takes it, and its share of the gauge.
struct BatchFile {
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
    // lastTransfer; files end in any order. With halt the batch ends at this file.
    virtual void fileEnded(std::size_t file, LONG result, std::optional<BatchHalt> halt) = 0;
    // The first file still under way is now this one.
    virtual void fileUnderWay(std::size_t file) = 0;
    // Fetches the file on downloadFile's own path while nothing else is under way, the gauge
    // having passed gaugeDone of the batch's bytes; downloadFile's result.
    virtual LONG fetchAlone(std::size_t file, QUAD gaugeDone) = 0;
};

// Fetches every file with up to connections connections (1 to 16) as downloadFile would, each
// whole file left to the open download batch. Files that need more than a plain GET of the whole
// file (a resume, a redirect, an error answer) take downloadFile's path. The progress callback is
// told the bytes of the whole batch, with the context's sizeHint their sum, and the whole files
// waiting are put in place as their step is due. Returns when every file has ended, when the
// person stopped, or at the first file whose failure halts the batch; then every answer under
// way is cut off and ends -1, its bytes kept to resume, and after a stop the first file under
// way ends -1 too; the files not begun are left.
void runMultiplexedBatch(TransferContext& app, const std::vector<BatchFile>& files, LONG connections,
                         ProgressCallback progress, BatchListener& listener);
