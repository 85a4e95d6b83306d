// httpGet: one HttpTransfer, a GET on its connected HttpConnection, its response read into a new local file.
#pragma once

#include <string>

#include "http/http_connection.h"
#include "http/progress_callback.h"
#include "http/stall_watch.h"

// Requests path (the server path without its leading '/', percent-encoded here) and writes the
// body of the final response to the new file localPath (within outputDirectory when that is set),
// which stays open in outputFile. The
// outcome is in error: 0 when the whole body has arrived, else a TransferError code.
void httpGet(HttpTransfer& transfer, const char* path, const char* localPath, ProgressCallback progress);
// The same for a request target that is ready to send ("/..."), as a redirect gives it.
void httpGetTarget(HttpTransfer& transfer, const std::string& target, const char* localPath,
                   ProgressCallback progress);
// Leading hexadecimal digits in signed 32-bit arithmetic (longer values wrap); 0 without digits.
LONG parseHex(const char* text);

// ---- The steps httpGet shares with the transfers of a multiplexed batch ----------------------

// The bytes of a GET of target on the connection: the rest of a partial file when resume asks
// for it, the index's own lines when index is given.
std::string requestText(const HttpConnection& connection, const std::string& target, const ResumeRequest& resume,
                        const IndexTransfer* index = nullptr);
// True for the status of an interim answer (1xx but 101), which the final one follows.
bool isInterim(const HeaderField* status);
// Whether the server keeps the connection open after this response (RFC 9112, 9.3): HTTP/1.1
// unless it says "close", HTTP/1.0 only when it says "keep-alive".
bool serverKeepsConnection(const HeaderList& headers);
// True for the statuses of a redirect that is followed: 301, 302, 303, 307, 308.
bool isRedirectStatus(const std::string& code);
// What a final status that is no redirect means for a GET of a whole file: TRANSFER_OK for a
// body that is the file, else the code of the failure (404 TRANSFER_NOT_FOUND ...).
TransferError wholeFileStatusCode(const std::string& code);
// The value a later request may send as If-Range: a strong ETag, else the Last-Modified date.
std::string validatorOf(const HeaderList& headers);

// How a body ends: with its zero chunk, or after length bytes.
struct BodyFraming {
    bool chunked = false;
    QUAD length = -1;  // the Content-Length, -1 when none is given
};
// The framing of the body the headers announce: TRANSFER_OK, TRANSFER_RECEIVE_FAILED for lengths
// that are no number or differ, TRANSFER_NO_CONTENT_LENGTH for a body with neither.
TransferError bodyFramingOf(const HeaderList& headers, BodyFraming& framing);
// Writes body bytes to the file, counting them into bodyBytes; a failed write is the transfer's
// code (TRANSFER_DISK_FULL ...), with its IoErr() in ioError.
TransferError writeBodyToFile(FileHandle* file, const char* bytes, size_t length, QUAD& bodyBytes, LONG& ioError);
// The watch on a body that begins now, its minimum rate below the person's own rate limit.
StallWatch startBodyStallWatch(const RateLimit* rateLimit);
