// followRedirect: the GET repeated at the target of a redirect, on the same HttpConnection.
#pragma once

#include "http/http_connection.h"
#include "http/progress_callback.h"

// Reconnects the connection to the target of location ("http://host[:port]/path", or "/path" on
// the same host and port) and repeats the GET there into localPath. The outcome is in error: that
// of the repeated transfer, 5 for a target that cannot be followed, 18 once the redirects in a
// row pass their limit.
void followRedirect(HttpConnection& connection, const char* location, const char* localPath,
                    ProgressCallback progress);
