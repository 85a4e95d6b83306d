// Putting a batch in place in steps: one flush of the volume, then the step's renames a slice at a time, each failure reported as a job's would be.
#include "http/download_batch.h"

#include <algorithm>

#include "http/transfer_context.h"
#include "http/transfer_limits.h"
#include "repository/mirror_guard.h"
#include "repository/partial_file.h"

void beginDownloadBatch(TransferContext& app) {
    DownloadBatch& batch = app.downloadBatch;
    batch.open = true;
    batch.files.clear();
    batch.placing.clear();
    batch.placed = 0;
    batch.placingFlush.reset();
    batch.waitingTargets.clear();
    batch.waitingBytes = 0;
    batch.lastFlush = {};
    batch.settled.clear();
    batch.checkedPath.clear();
    batch.checkedDirectory.reset();
}

void addWaitingFile(DownloadBatch& batch, PendingFile file) {
    const std::string target = file.targetPath();
    forgetWaitingFile(batch, target);
    if (batch.files.empty()) batch.firstWaitingSince = BatchClock::now();
    batch.waitingBytes += file.bytes;
    batch.files.push_back(std::move(file));
    batch.waitingTargets.insert(target);
}

void forgetWaitingFile(DownloadBatch& batch, const std::string& targetPath) {
    // Looked up first: a batch of thousands would otherwise compare every name for every file.
    if (batch.waitingTargets.erase(targetPath) == 0) return;
    std::erase_if(batch.files, [&](const PendingFile& pending) {
        if (pending.targetPath() != targetPath) return false;
        batch.waitingBytes -= pending.bytes;
        return true;
    });
    // A file of the step under way whose partial file was written since the step's flush is not the one the flush made durable.
    const auto unplaced = batch.placing.begin() + static_cast<std::ptrdiff_t>(batch.placed);
    batch.placing.erase(std::remove_if(unplaced, batch.placing.end(),
                                       [&](const PendingFile& pending) { return pending.targetPath() == targetPath; }),
                        batch.placing.end());
}

bool batchStepDue(const DownloadBatch& batch, BatchClock::time_point now) {
    if (batch.files.empty()) return false;
    const BatchClock::duration waited = now - batch.firstWaitingSince;
    if (waited < batch.limits.flushesPerWait * batch.lastFlush) return false;
    return batch.waitingBytes >= batch.limits.bytes || waited >= batch.limits.age;
}

namespace {

// Renames a whole file to its target's name, or deletes it, in its directory as the mirror guard
// locked it; the outcome of the rename or the delete, IoErr set when it failed.
bool placeFile(const PendingFile& file, FileLock* directory) {
    return RenameIn(directory, partialFileName(file.name).c_str(), file.name.c_str());
}

void discardFile(const PendingFile& file, FileLock* directory) {
    DeleteFileIn(directory, partialFileName(file.name).c_str());
}

// Makes every waiting file the step under way, to be made durable in one flush of the mirror's volume.
void beginStep(DownloadBatch& batch) {
    batch.placing = std::move(batch.files);
    batch.files.clear();
    batch.placed = 0;
    batch.waitingBytes = 0;
    batch.placingFlushStart = BatchClock::now();
    batch.placingFlush.reset(StartFlushVolume(batch.placing.front().directoryPath.c_str()));
    batch.placingDurable = false;
    batch.placingFlushError = batch.placingFlush ? 0 : IoErr();
    if (!batch.placingFlush) batch.lastFlush = {};
}

// True once the step's flush has ended, waiting at most milliseconds for it.
bool stepFlushed(DownloadBatch& batch, LONG milliseconds) {
    if (!batch.placingFlush) return true;
    const LONG result = WaitFlushVolume(batch.placingFlush.get(), milliseconds);
    if (result < 0) return false;
    batch.placingDurable = result == 1;
    batch.placingFlushError = batch.placingDurable ? 0 : IoErr();
    batch.lastFlush = BatchClock::now() - batch.placingFlushStart;
    batch.placingFlush.reset();
    return true;
}

bool stepUnderWay(const DownloadBatch& batch) { return batch.placingFlush || batch.placed < batch.placing.size(); }

// placeWaitingFiles, waiting at most flushWait milliseconds for a step's flush.
bool placeSlice(TransferContext& app, LONG flushWait) {
    DownloadBatch& batch = app.downloadBatch;
    // Beginning a step is one call's work, so that the window gets a round before its renames.
    if (!stepUnderWay(batch)) {
        batch.placing.clear();
        batch.placed = 0;
        if (batch.files.empty()) return false;
        beginStep(batch);
        return true;
    }
    if (!stepFlushed(batch, flushWait)) return true;
    const bool durable = batch.placingDurable;
    const std::string mirrorPath = app.prefs && app.prefs->mirrorPath ? *app.prefs->mirrorPath : std::string();
    // Each directory is checked again as its files are renamed, so that no rename goes through a
    // link put in since; the batch's files come directory by directory.
    OwnedLock directory;
    const std::string* directoryFor = nullptr;
    LONG guardError = 0;
    const QUAD sliceStart = transferClock();
    const std::size_t sliceEnd = std::min(batch.placing.size(), batch.placed + std::max<std::size_t>(batch.limits.filesPerSlice, 1));
    while (batch.placed < sliceEnd && transferClock() - sliceStart < batch.limits.sliceMilliseconds) {
        const PendingFile& file = batch.placing[batch.placed++];
        batch.waitingTargets.erase(file.targetPath());
        TransferReport report;
        report.localPath = file.targetPath();
        report.bytes = file.bytes;
        if (!directoryFor || *directoryFor != file.inMirror) {
            directory = lockDirectoryInsideMirror(mirrorPath.c_str(), file.inMirror);
            guardError = directory ? 0 : IoErr();
            directoryFor = &file.inMirror;
        }
        if (durable && directory && placeFile(file, directory.get())) {
            batch.settled.push_back(report);
            continue;
        }
        report.ioError = !durable ? batch.placingFlushError : directory ? IoErr() : guardError;
        report.code = durable ? TRANSFER_REPLACE_FAILED : fileFailureCode(batch.placingFlushError, TRANSFER_WRITE_FAILED);
        if (directory) discardFile(file, directory.get());
        const std::string line = transferConsoleLine(report.code, file.inMirror.empty() ? file.name : file.inMirror + "/" + file.name);
        if (!line.empty()) PutStr(line.c_str());
        batch.settled.push_back(report);
    }
    return stepUnderWay(batch) || !batch.files.empty();
}

}  // namespace

bool placeWaitingFiles(TransferContext& app) { return placeSlice(app, app.downloadBatch.limits.sliceMilliseconds); }

void placeWaitingFilesWhenDue(TransferContext& app) {
    const DownloadBatch& batch = app.downloadBatch;
    if (!batch.open) return;
    // A transfer never waits for the flush: it looks again at its next progress call.
    if (stepUnderWay(batch) || (!batch.files.empty() && batchStepDue(batch, BatchClock::now()))) placeSlice(app, 0);
}

std::vector<TransferReport> takeSettledFiles(TransferContext& app) {
    std::vector<TransferReport> settled = std::move(app.downloadBatch.settled);
    app.downloadBatch.settled.clear();
    return settled;
}

void endDownloadBatch(TransferContext& app, ProgressCallback progress) {
    DownloadBatch& batch = app.downloadBatch;
    // Closed first: the progress calls between slices put nothing in place of their own.
    batch.open = false;
    while (placeWaitingFiles(app))
        if (progress) progress(&app, 0, -1);
    batch.checkedPath.clear();
    batch.checkedDirectory.reset();
}
