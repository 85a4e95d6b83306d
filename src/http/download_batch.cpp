// Ending a batch: one flush of the volume, then the renames, each failure reported as a job's would be.
#include "http/download_batch.h"

#include "app/app_context.h"

std::string batchedFileOf(const AppContext& app, const std::string& targetPath) {
    for (const PendingFile& file : app.downloadBatch.files) {
        if (file.targetPath == targetPath) return file.partialPath;
    }
    return targetPath;
}

void beginDownloadBatch(AppContext& app) {
    app.downloadBatch.open = true;
    app.downloadBatch.files.clear();
}

std::vector<TransferReport> endDownloadBatch(AppContext& app) {
    DownloadBatch batch = std::move(app.downloadBatch);
    app.downloadBatch = DownloadBatch{};
    std::vector<TransferReport> failures;
    if (batch.files.empty()) return failures;
    const bool durable = FlushVolume(batch.files.front().partialPath.c_str());
    const LONG flushError = durable ? 0 : IoErr();
    for (const PendingFile& file : batch.files) {
        if (durable && Rename(file.partialPath.c_str(), file.targetPath.c_str())) continue;
        TransferReport report;
        report.localPath = file.targetPath;
        report.ioError = durable ? IoErr() : flushError;
        report.code = durable ? TRANSFER_REPLACE_FAILED : fileFailureCode(flushError, TRANSFER_WRITE_FAILED);
        DeleteFile(file.partialPath.c_str());
        if (const char* line = transferConsoleLine(report.code)) PutStr(line);
        failures.push_back(report);
    }
    return failures;
}
