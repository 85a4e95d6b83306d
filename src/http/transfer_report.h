// What the last download job did, and the one table that words each TransferError for the console and the status line.
#pragma once

#include <string>

#include "http/transfer_error.h"
#include "platform/dos/dos.h"
#include "repository/index_check.h"

struct TransferReport {
    TransferError code = TRANSFER_OK;
    std::string server;      // the server the job talked to last, as serverText names it
    bool redirected = false; // that server is one a redirect led to
    std::string proxy;       // the proxy it went through, as ProxySetting::text names it; empty when direct
    std::string localPath;   // the file the job wrote, or was to write
    QUAD bytes = 0;          // body bytes that arrived
    LONG httpStatus = 0;     // the final response's status, 0 when none arrived
    LONG ioError = 0;        // IoErr() of the file step that failed, 0 otherwise
    QUAD keptToResume = 0;   // bytes of a stopped or broken download kept beside the target for the next one
    QUAD fileBytes = 0;      // the whole file's bytes: those kept from before a resume too, or as the answer gave them
    QUAD indexSize = -1;     // the file's size in the index, -1 when it gives none
    IndexVerdict notIndex = IndexVerdict::Index;  // of TRANSFER_NOT_AN_INDEX: what the answer was instead
    std::string detail;      // what the code leaves unsaid: the redirect's target, the TLS library's reason
};

// The console line of a code, ending in "\n"; null for the codes that print none (0, 3, 16).
const char* transferConsoleLine(TransferError code);
// The same line naming the file it is about, "game/x.lha: Not found\n" (the bare line for an empty
// path); empty for the codes that print none.
std::string transferConsoleLine(TransferError code, const std::string& path);
// The status-line words for the job's outcome, naming the server or the file where that helps
// ("Could not connect to 127.0.0.1:1 — check the server in Prefs"), and the report's detail
// after them where the words do not name it; empty for success.
std::string transferFailureText(const TransferReport& report);
// Why the index could not be fetched, as the end of "Compared with the index of ...: "
// ("the server could not be reached"); empty for success.
std::string indexNotFetchedText(const TransferReport& report);
// The code of a file step that failed with IoErr() ioError: disk full or write-protected have
// their own, any other reason gives otherwise.
TransferError fileFailureCode(LONG ioError, TransferError otherwise);
