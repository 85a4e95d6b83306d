// A batch of downloads made durable in steps: Download Changed's whole files wait beside their
// targets, and one flush of the mirror's volume before each step's renames costs what one flush
// costs for each file, while a crash or a kill loses at most the files of the last step.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "http/progress_callback.h"
#include "http/transfer_report.h"
#include "platform/dos/owned_lock.h"
#include "platform/dos/owned_volume_flush.h"

struct TransferContext;

using BatchClock = std::chrono::steady_clock;

// A whole file of the batch, durable only once its step is put in place. It waits under the
// partial file name of its target's name, in its target's directory.
struct PendingFile {
    std::string inMirror;       // the directory below the mirror, as the mirror guard takes it
    std::string directoryPath;  // the same directory's whole path, with its trailing '/' or ':'
    std::string name;
    QUAD bytes = 0;

    std::string targetPath() const { return directoryPath + name; }
};

// When the waiting files are put in place: once the first of them has waited this long, or once
// this many bytes wait. Five seconds bound what a kill loses to what five seconds download, while
// a batch that ends sooner (most of them, on a fast link) still costs a single flush, which on a
// busy file system takes a quarter of a second whatever it holds; 64 MB keeps each flush short
// enough that the files behind it do not wait long to reach their names (the flush runs beside
// the task, so Stop and the gauge never wait for it). And a step never comes before its
// first file has waited four times the last flush, so that a slow disk spends at most a fifth of
// the batch flushing.
struct BatchStepLimits {
    BatchClock::duration age = std::chrono::seconds(5);
    int flushesPerWait = 4;  // how many times the last flush a step's first file waits at least
    QUAD bytes = 64'000'000;
    // A step's renames go in slices, between which the window gets its event rounds: a slice takes
    // at most this many files and this many milliseconds, since a rename over an earlier file costs
    // some disks a millisecond, and neither a repaint nor Stop should wait for thousands of them.
    std::size_t filesPerSlice = 500;
    QUAD sliceMilliseconds = 20;  // on the platform's clock, transferClock
};

struct DownloadBatch {
    bool open = false;
    std::vector<PendingFile> files;  // waiting, in the order their jobs ended
    // The step under way: made durable by its one flush, and put in place a slice at a time.
    std::vector<PendingFile> placing;
    std::size_t placed = 0;          // of placing, the files already put in place or reported
    OwnedVolumeFlush placingFlush;   // while the step's flush runs; its renames wait for its end
    BatchClock::time_point placingFlushStart;
    bool placingDurable = false;     // the step's flush succeeded
    LONG placingFlushError = 0;      // else why it failed
    // The target paths of files and of the step's files still to be put in place.
    std::unordered_set<std::string> waitingTargets;
    QUAD waitingBytes = 0;           // of files
    BatchClock::time_point firstWaitingSince;
    BatchClock::duration lastFlush{};      // how long the last step's flush took
    std::vector<TransferReport> settled;   // of the files whose step is done, not yet taken
    BatchStepLimits limits;
    // The directory the last job found inside the mirror, which the next jobs of the batch for the
    // same directory take as it is: a batch walks its files directory by directory.
    std::string checkedPath;
    OwnedLock checkedDirectory;
};

// From now on downloadFile leaves each whole file beside its target and returns 1; the target
// keeps its earlier file until the file's step is put in place.
void beginDownloadBatch(TransferContext& app);
// A whole file to wait for the next step; one that waited for the same target before is
// replaced, since only its last download counts.
void addWaitingFile(DownloadBatch& batch, PendingFile file);
// Drops the waiting file of targetPath, whose partial file has just been written anew or thrown away.
void forgetWaitingFile(DownloadBatch& batch, const std::string& targetPath);
// True when the waiting files should be put in place at now.
bool batchStepDue(const DownloadBatch& batch, BatchClock::time_point now);
// Does one call's share of putting the waiting files in place, so that the window gets its event
// rounds between calls: when no step is under way, every waiting file becomes the next step and
// its one flush of the mirror's volume starts, which runs while the task goes on; a later call
// waits at most a slice's time for that flush, then renames a slice of the step's files, each to
// its target within its directory as the mirror guard finds it then, in the order they waited.
// Each file's report joins the settled ones: TRANSFER_OK for a file now at its name, else why it
// could not be put there (every one of the step when the flush failed), its console line printed
// and its earlier file kept. True while files are left to put in place; the batch stays open.
bool placeWaitingFiles(TransferContext& app);
// The next slice of the step under way, or of a new step when one is due, while a batch is open;
// also while a long transfer of the batch runs, so that the files before it do not wait for its end.
void placeWaitingFilesWhenDue(TransferContext& app);
// The reports of the files settled since the last call, in the order they were put in place.
std::vector<TransferReport> takeSettledFiles(TransferContext& app);
// Ends the batch, putting every last waiting file in place, slice by slice; between slices it
// calls progress (unless null) with the current 0 and the maximum -1, so that the window keeps
// its event rounds. Its answer is not looked at: a file already whole is put in place even after
// a Stop. The files' reports wait to be taken.
void endDownloadBatch(TransferContext& app, ProgressCallback progress = nullptr);
