// TransferError: the outcome of every step of a transfer, 0 for none; transfer_report.h words them.
#pragma once

#include "platform/dos/dos.h"

enum TransferError : UBYTE {
    TRANSFER_OK = 0,
    TRANSFER_NO_MEMORY = 1,
    TRANSFER_NO_SOCKET_LIBRARY = 2,
    TRANSFER_NO_SOCKET_INTERFACE = 3,
    TRANSFER_NO_SOCKET = 4,
    TRANSFER_UNKNOWN_HOST = 5,
    TRANSFER_NO_CONNECTION = 6,
    TRANSFER_SEND_FAILED = 7,
    TRANSFER_RECEIVE_FAILED = 8,        // also a malformed or cut-off response
    TRANSFER_NO_CONTENT = 9,            // 204
    TRANSFER_BAD_REQUEST = 10,          // 400
    TRANSFER_FORBIDDEN = 11,            // 403
    TRANSFER_NOT_FOUND = 12,            // 404
    TRANSFER_TIMEOUT = 13,              // 408, or the server went silent, or too slow to connect or to answer
    TRANSFER_NO_CONTENT_LENGTH = 14,
    TRANSFER_FILE_FAILED = 15,          // the local file could not be created
    TRANSFER_STOPPED = 16,
    TRANSFER_SERVER_ERROR = 17,         // a final status outside 2xx without a code of its own
    TRANSFER_TOO_MANY_REDIRECTS = 18,
    TRANSFER_DISK_FULL = 19,            // the local file could not be created or written: no space
    TRANSFER_WRITE_PROTECTED = 20,      // the same: the directory or the disk takes no writes
    TRANSFER_WRITE_FAILED = 21,         // the local file could not be written for another reason
    TRANSFER_REPLACE_FAILED = 22,       // the whole file could not be put in place of the target
    TRANSFER_NOT_AN_INDEX = 23,         // the index request was answered with a web page
    TRANSFER_RESUME_REFUSED = 24,       // the rest of a partial file cannot be had: the job starts over
    // 25 to 31: a secure connection could not be had; they stay together.
    TRANSFER_NO_TLS_LIBRARY = 25,
    TRANSFER_CERTIFICATE_NOT_TRUSTED = 26,
    TRANSFER_CERTIFICATE_OTHER_HOST = 27,
    TRANSFER_CERTIFICATE_EXPIRED = 28,     // also one not valid yet
    TRANSFER_CERTIFICATE_SELF_SIGNED = 29,
    TRANSFER_SECURE_CONNECTION_FAILED = 30, // the TLS handshake or a record broke the protocol
    TRANSFER_CA_FILE_UNREADABLE = 31,     // RAVELPORTCAFILE names no readable file of certificates
    TRANSFER_SIZE_DIFFERS = 32,           // the file is not of the size the index gives it
    TRANSFER_PROXY_REFUSED = 33,          // the proxy answered the CONNECT for the server with a failure
    TRANSFER_NO_PROXY_CONNECTION = 34,    // the proxy could not be resolved or reached
    TRANSFER_NOT_A_README = 35,           // a readme was answered with a web page, or with nothing in place of its text
    TRANSFER_REDIRECT_WITHOUT_LOCATION = 36, // a redirect status that names no target
    TRANSFER_REDIRECT_TO_PLAIN_HTTP = 37,    // from https to http: refused
    TRANSFER_REDIRECT_NOT_FOLLOWABLE = 38,   // a target of another scheme, or no address at all
    TRANSFER_NOT_MODIFIED = 39,              // 304 to a request that named no copy of its own
    TRANSFER_TLS_PROTOCOL_TOO_OLD = 40,      // the server speaks no TLS 1.2 or newer
    TRANSFER_NOT_TLS = 41,                   // the server at an https setting answered without TLS
    TRANSFER_STALLED = 42,                   // the body came slower than the minimum rate (transfer_limits.h)
};
