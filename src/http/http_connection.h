// The HttpConnection record of one download, and its open, connect and close steps.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/header_list.h"
#include "http/transfer_error.h"
#include "platform/dos/dos.h"
#include "platform/net/socket.h"

struct AppContext;

struct HttpConnection {
    LONG socket = -1;
    std::unique_ptr<sockaddr_in> serverAddress;
    hostent* hostEntry = nullptr;          // belongs to the socket library
    std::optional<std::string> hostName;
    std::unique_ptr<HeaderList> headers;
    TransferError error = TRANSFER_OK;
    FileHandle* outputFile = nullptr;      // owned; closed by closeConnection
    AppContext* owner = nullptr;           // kept by openConnection and closeConnection
    UWORD port = 80;                       // the port connectToHost connected to
    LONG redirectsFollowed = 0;            // in a row; kept, like owner, across a redirect's reopen
    LONG httpStatus = 0;                   // the status of the response read last, 0 before one
    QUAD bodyBytes = 0;                    // body bytes of the final response received so far
    LONG ioError = 0;                      // IoErr() of the file step that failed, 0 otherwise
};

// Resets the record, opens the socket library and creates a non-blocking TCP socket; the outcome
// is in error: 0, 1, 2, 3 or 4.
void openConnection(HttpConnection& connection);
// Resolves host and connects the socket to its first IPv4 address at port; returns the code it
// also stores in error: 0, 1, 5 or 6.
LONG connectToHost(HttpConnection& connection, const char* host, UWORD port);
// Releases what the record holds, in a fixed order; safe on a half-opened record.
void closeConnection(HttpConnection& connection);
