// A file's download as the jobs and the multiplexed batch share it: where it goes, what its answer left, and its finish.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "http/connection_owner.h"
#include "http/header_list.h"
#include "http/progress_callback.h"
#include "http/transfer_error.h"
#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"
#include "repository/partial_file.h"

struct HttpConnection;
struct IndexTransfer;
struct TransferContext;

// Where a job's file goes: the directory part (with its trailing '/' or ':') and the file's name.
// Every file of the job is opened, renamed and deleted by its name in the directory's lock, which
// the mirror guard gives once the server is reached, so that no link put in the path since can
// divert it.
struct JobTarget {
    std::string directory;
    std::string name;
    std::string inMirror;  // its path below the mirror; empty: the mirror itself
    FileLock* place = nullptr;  // the directory, found inside the mirror; not owned
    bool infoMayExist = true;   // false once the job has seen that no info file is there
    QUAD indexSize = -1;        // the bytes the index gives the file, which it must have; -1: none
    IndexTransfer* index = nullptr;  // the index job's: its body goes there, and no file is written

    std::string path() const { return directory + name; }
    std::string partialPath() const { return directory + partialFileName(name); }
    // The names of the target's files within place.
    std::string partialName() const { return partialFileName(name); }
    std::string infoName() const { return partialInfoName(name); }
};

// What a GET left for its job to finish: its code, its partial file (owned, open; null when none
// was made), and what the answer said.
struct FinishedAnswer {
    TransferError code = TRANSFER_OK;
    FileHandle* file = nullptr;
    QUAD bodyBytes = 0;
    LONG httpStatus = 0;
    LONG ioError = 0;
    std::string detail;
    const HeaderList* headers = nullptr;  // of the final answer; null when none arrived
    std::string validator;                // its strong ETag or Last-Modified, for resuming
    QUAD wholeLength = -1;                // the whole file's bytes as it gave them, -1 when unknown
};

// The directory a batch's files were last found in inside the mirror, shared by the files of
// the batch that are under way there.
struct BatchDirectory {
    std::string inMirror;
    std::shared_ptr<OwnedLock> lock;
};

// A file of a batch, ready for its request on any connection of the batch.
struct BatchFileJob {
    JobTarget target;
    std::string request;                     // the request target, percent-encoded
    std::shared_ptr<OwnedLock> directory;    // owns target.place
};

// Makes a batch file ready for a plain GET of the whole file: its directory found inside the
// mirror (once for each run of files in one directory), an unusable partial file of an earlier
// download thrown away. False when it must take downloadFile's own path instead: a path that
// could leave the mirror, a directory the guard refuses, a partial file to resume.
bool prepareBatchFile(TransferContext& app, std::string_view directory, std::string_view name, bool partialsThere,
                      QUAD indexSize, BatchDirectory& place, BatchFileJob& job);
// Finishes a batch file's answer, received on connection, as downloadFile finishes its own: the
// same judgement, file handling, report in lastTransfer and console line. 1 done, 0 failed, -1
// stopped.
LONG finishBatchFile(TransferContext& app, BatchFileJob& job, const FinishedAnswer& answer,
                     const HttpConnection& connection, BatchDirectory& place);
// A new connection to the repository server for a batch, opened and connected, or the kept one
// when it is quiet; null after a failure, whose code is in code.
OwnedConnection connectForBatch(TransferContext& app, ProgressCallback progress, bool mayTakeKept, TransferError& code);
// Ends a batch file that no connection could be had for with code, as downloadFile would: its
// report in lastTransfer and its console line; 0, or -1 for a stop.
LONG failBatchFileUnconnected(TransferContext& app, const BatchFileJob& job, TransferError code);
