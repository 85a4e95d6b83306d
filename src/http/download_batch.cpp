// Putting a batch in place in steps: one flush of the volume, then the step's renames, each failure reported as a job's would be.
#include "http/download_batch.h"

#include <algorithm>

#include "app/app_context.h"

void beginDownloadBatch(AppContext& app) {
    DownloadBatch& batch = app.downloadBatch;
    batch.open = true;
    batch.files.clear();
    batch.waitingBytes = 0;
    batch.lastFlush = {};
    batch.settled.clear();
}

void addWaitingFile(DownloadBatch& batch, PendingFile file) {
    forgetWaitingFile(batch, file.partialPath);
    if (batch.files.empty()) batch.firstWaitingSince = BatchClock::now();
    batch.waitingBytes += file.bytes;
    batch.files.push_back(std::move(file));
}

void forgetWaitingFile(DownloadBatch& batch, const std::string& partialPath) {
    std::erase_if(batch.files, [&](const PendingFile& pending) {
        if (pending.partialPath != partialPath) return false;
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

void placeWaitingFiles(AppContext& app) {
    DownloadBatch& batch = app.downloadBatch;
    std::vector<PendingFile> files = std::move(batch.files);
    batch.files.clear();
    batch.waitingBytes = 0;
    if (files.empty()) return;
    const BatchClock::time_point flushStart = BatchClock::now();
    const bool durable = FlushVolume(files.front().partialPath.c_str());
    const LONG flushError = durable ? 0 : IoErr();
    batch.lastFlush = BatchClock::now() - flushStart;
    for (const PendingFile& file : files) {
        TransferReport report;
        report.localPath = file.targetPath;
        report.bytes = file.bytes;
        if (durable && Rename(file.partialPath.c_str(), file.targetPath.c_str())) {
            batch.settled.push_back(report);
            continue;
        }
        report.ioError = durable ? IoErr() : flushError;
        report.code = durable ? TRANSFER_REPLACE_FAILED : fileFailureCode(flushError, TRANSFER_WRITE_FAILED);
        DeleteFile(file.partialPath.c_str());
        if (const char* line = transferConsoleLine(report.code)) PutStr(line);
        batch.settled.push_back(report);
    }
}

void placeWaitingFilesWhenDue(AppContext& app) {
    const DownloadBatch& batch = app.downloadBatch;
    if (batch.open && !batch.files.empty() && batchStepDue(batch, BatchClock::now())) placeWaitingFiles(app);
}

std::vector<TransferReport> takeSettledFiles(AppContext& app) {
    std::vector<TransferReport> settled = std::move(app.downloadBatch.settled);
    app.downloadBatch.settled.clear();
    return settled;
}

void endDownloadBatch(AppContext& app) {
    placeWaitingFiles(app);
    app.downloadBatch.open = false;
}
