// followRedirect: the GET repeated at the target of a redirect, on the same HttpConnection.
#pragma once

#include "http/http_connection.h"
#include "http/progress_callback.h"

// Reconnects the transfer's connection to the target of location ("https://host[:port]/path",
// "http://host[:port]/path", or "/path" on the same host, port and scheme) and repeats the GET
// there into localPath. The outcome is in error: that of the repeated transfer, 5 for a target
// that cannot be followed or that leads from https to plain http, 18 once the redirects in a row
// pass their limit.
void followRedirect(HttpTransfer& transfer, const char* location, const char* localPath,
                    ProgressCallback progress);
