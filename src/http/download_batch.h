// A batch of downloads made durable together: Download Changed's files wait whole beside their
// targets, and one flush of the mirror's volume before their renames costs what one flush costs
// for each file.
#pragma once

#include <string>
#include <vector>

#include "http/transfer_report.h"

struct AppContext;

// A whole file of the batch, durable only once the batch ends.
struct PendingFile {
    std::string partialPath;
    std::string targetPath;
};

struct DownloadBatch {
    bool open = false;
    std::vector<PendingFile> files;  // in the order their jobs ended
};

// The file that holds targetPath's bytes: the whole file waiting to replace it while a batch is
// open, else targetPath itself.
std::string batchedFileOf(const AppContext& app, const std::string& targetPath);
// From now on downloadFile leaves each whole file beside its target and returns 1; the target
// keeps its earlier file until the batch ends.
void beginDownloadBatch(AppContext& app);
// Makes every file of the batch durable in one flush of the mirror's volume, then puts each in
// place of its target. The reports of the files that could not be put in place (all of them
// when the flush failed), each with its console line printed; their earlier files stay.
std::vector<TransferReport> endDownloadBatch(AppContext& app);
