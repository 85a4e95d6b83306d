// Putting a batch in place in steps: one flush of the volume, then the step's renames, each failure reported as a job's would be.
#include "http/download_batch.h"

#include <algorithm>

#include "http/transfer_context.h"
#include "repository/mirror_guard.h"
#include "repository/partial_file.h"

void beginDownloadBatch(TransferContext& app) {
    DownloadBatch& batch = app.downloadBatch;
    batch.open = true;
    batch.next.reset();
    batch.asksAhead = true;
    batch.files.clear();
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

}  // namespace

void placeWaitingFiles(TransferContext& app) {
    DownloadBatch& batch = app.downloadBatch;
    std::vector<PendingFile> files = std::move(batch.files);
    batch.files.clear();
    batch.waitingTargets.clear();
    batch.waitingBytes = 0;
    if (files.empty()) return;
    const BatchClock::time_point flushStart = BatchClock::now();
    const bool durable = FlushVolume(files.front().directoryPath.c_str());
    const LONG flushError = durable ? 0 : IoErr();
    batch.lastFlush = BatchClock::now() - flushStart;
    const std::string mirrorPath = app.prefs && app.prefs->mirrorPath ? *app.prefs->mirrorPath : std::string();
    // Each directory is checked again as its files are renamed, so that no rename goes through a
    // link put in since; the batch's files come directory by directory.
    OwnedLock directory;
    const std::string* directoryFor = nullptr;
    LONG guardError = 0;
    for (const PendingFile& file : files) {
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
        report.ioError = !durable ? flushError : directory ? IoErr() : guardError;
        report.code = durable ? TRANSFER_REPLACE_FAILED : fileFailureCode(flushError, TRANSFER_WRITE_FAILED);
        if (directory) discardFile(file, directory.get());
        const std::string line = transferConsoleLine(report.code, file.inMirror.empty() ? file.name : file.inMirror + "/" + file.name);
        if (!line.empty()) PutStr(line.c_str());
        batch.settled.push_back(report);
    }
}

void placeWaitingFilesWhenDue(TransferContext& app) {
    const DownloadBatch& batch = app.downloadBatch;
    if (batch.open && !batch.files.empty() && batchStepDue(batch, BatchClock::now())) placeWaitingFiles(app);
}

std::vector<TransferReport> takeSettledFiles(TransferContext& app) {
    std::vector<TransferReport> settled = std::move(app.downloadBatch.settled);
    app.downloadBatch.settled.clear();
    return settled;
}

void endDownloadBatch(TransferContext& app) {
    placeWaitingFiles(app);
    DownloadBatch& batch = app.downloadBatch;
    batch.open = false;
    batch.next.reset();
    batch.checkedPath.clear();
    batch.checkedDirectory.reset();
}
