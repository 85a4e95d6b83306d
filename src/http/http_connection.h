// The HttpConnection record of one download, its TransferError codes, and its open, connect and close steps.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/header_list.h"
#include "platform/dos/dos.h"
#include "platform/net/socket.h"

struct AppContext;

// The outcome of a transfer step; each code's console line is chosen by the download jobs.
enum TransferError : UBYTE {
    TRANSFER_OK = 0,
    TRANSFER_NO_MEMORY = 1,
    TRANSFER_NO_SOCKET_LIBRARY = 2,
    TRANSFER_NO_SOCKET_INTERFACE = 3,
    TRANSFER_NO_SOCKET = 4,
    TRANSFER_UNKNOWN_HOST = 5,          // also a redirect that cannot be followed
    TRANSFER_NO_CONNECTION = 6,
    TRANSFER_SEND_FAILED = 7,
    TRANSFER_RECEIVE_FAILED = 8,        // also a malformed or cut-off response
    TRANSFER_NO_CONTENT = 9,            // 204
    TRANSFER_BAD_REQUEST = 10,          // 400
    TRANSFER_FORBIDDEN = 11,            // 403
    TRANSFER_NOT_FOUND = 12,            // 404
    TRANSFER_TIMEOUT = 13,              // 408, or the server went silent
    TRANSFER_NO_CONTENT_LENGTH = 14,
    TRANSFER_FILE_FAILED = 15,
    TRANSFER_STOPPED = 16,
    TRANSFER_SERVER_ERROR = 17,         // a final status outside 2xx without a code of its own
    TRANSFER_TOO_MANY_REDIRECTS = 18,
};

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
};

// Resets the record, opens the socket library and creates a non-blocking TCP socket; the outcome
// is in error: 0, 1, 2, 3 or 4.
void openConnection(HttpConnection& connection);
// Resolves host and connects the socket to its first IPv4 address at port; returns the code it
// also stores in error: 0, 1, 5 or 6.
LONG connectToHost(HttpConnection& connection, const char* host, UWORD port);
// Releases what the record holds, in a fixed order; safe on a half-opened record.
void closeConnection(HttpConnection& connection);
