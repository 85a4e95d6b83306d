// httpGet: one GET on a connected HttpConnection, its response read into a new local file.
#pragma once

#include <string>

#include "http/http_connection.h"
#include "http/progress_callback.h"

// Requests path (the server path without its leading '/', percent-encoded here) and writes the
// body of the final response to the new file localPath (within outputDirectory when that is set),
// which stays open in outputFile. The
// outcome is in error: 0 when the whole body has arrived, else a TransferError code.
void httpGet(HttpConnection& connection, const char* path, const char* localPath, ProgressCallback progress);
// The same for a request target that is ready to send ("/..."), as a redirect gives it.
void httpGetTarget(HttpConnection& connection, const std::string& target, const char* localPath,
                   ProgressCallback progress);
// Leading hexadecimal digits in signed 32-bit arithmetic (longer values wrap); 0 without digits.
LONG parseHex(const char* text);
