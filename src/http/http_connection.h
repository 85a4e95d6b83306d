// HttpConnection and HttpTransfer, one request on it; the connection's open, connect and close steps.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "http/connection_owner.h"
#include "http/header_list.h"
#include "http/progress_callback.h"
#include "http/proxy_setting.h"
#include "http/rate_limit.h"
#include "http/transfer_error.h"
#include "platform/dos/dos.h"
#include "platform/net/socket.h"
#include "platform/net/tls.h"

struct TransferContext;

// The rest of a partial file, asked for with Range and If-Range.
struct ResumeRequest {
    QUAD offset = 0;        // the bytes the partial file holds; 0 asks for the whole file
    std::string validator;  // the If-Range value
    QUAD length = 0;        // the whole file's bytes
};

// The index's request and answer: its text kept in memory, asked for gzip-coded, and sent only
// when it changed since the validators of the saved one.
struct IndexTransfer {
    std::string ifNoneMatch;      // sent as If-None-Match when not empty
    std::string ifModifiedSince;  // sent as If-Modified-Since when not empty and no ETag is sent
    std::size_t maxTextBytes = 0; // the text's bound, inflated; 0: the job's, MAX_INDEX_TEXT_BYTES
    std::string text;             // the body, inflated when it came gzip-coded
    bool notModified = false;     // the server answered 304: the saved index is current
    bool tooLarge = false;        // the text passed maxTextBytes, and the transfer stopped
    std::string etag;             // the answer's validators, to ask with next time
    std::string lastModified;
};

// A connection to a server: its socket, its TLS session and the way to it, kept across the
// transfers that run on it one after another.
struct HttpConnection {
    // The socket library and its interface, opened for this connection alone (as the TLS library
    // below), so that a kept connection outlives any other; released by closeConnection.
    Library* socketBase = nullptr;
    SocketIFace* sockets = nullptr;
    LONG socket = -1;
    // The address connectToHost connected to: one of the two, by its family.
    std::unique_ptr<sockaddr_in> serverAddress;
    std::unique_ptr<sockaddr_in6> serverAddress6;
    std::optional<std::string> hostName;
    UWORD port = 80;                       // the port connectToHost connected to
    bool secure = false;                   // https: set before connectToHost, which then makes the TLS session
    std::string caFile;                    // further CAs to trust; kept across a redirect's reopen
    ProxyRoute proxies;                    // set before connectToHost; kept across a redirect's reopen
    std::string proxyUsed;                 // the proxy connectToHost went through, as named; empty when direct
    // A plain request through a proxy names the whole URL and may carry the proxy's credentials.
    bool absoluteTarget = false;
    std::string proxyAuthorization;
    // The TLS library and its interface, and the session on the socket while secure and connected.
    Library* tlsBase = nullptr;
    TlsIFace* tlsInterface = nullptr;
    TlsSession* tls = nullptr;
    bool reusable = false;                 // the last answer was read to its end and the server keeps the connection
};

// One request and its answer, run on a connection it borrows: each transfer starts from a new
// record, so that nothing of one reaches the next on a kept connection.
struct HttpTransfer {
    HttpConnection* connection = nullptr;  // not owned: the connection it runs on
    HeaderList headers;
    TransferError error = TRANSFER_OK;
    std::string errorDetail;               // what error leaves unsaid: the redirect's target, the TLS library's reason
    FileHandle* outputFile = nullptr;      // owned; closed when the record ends unless taken
    FileLock* outputDirectory = nullptr;   // not owned; when set, httpGet's file name is within it
    TransferContext* owner = nullptr;      // handed to the progress callback
    LONG redirectsFollowed = 0;            // in a row
    LONG httpStatus = 0;                   // the status of the response read last, 0 before one
    QUAD bodyBytes = 0;                    // body bytes of the final response received so far
    LONG ioError = 0;                      // IoErr() of the file step that failed, 0 otherwise
    // Told of the body and of every wait, the connect's too.
    ProgressCallback progress = nullptr;
    QUAD shownCurrent = 0;                 // what progress was told last
    QUAD shownMaximum = -1;
    QUAD lastProgressCall = 0;             // when progress was told last, in transferClock milliseconds
    bool answerStarted = false;            // a byte of the answer to the last request has arrived
    ResumeRequest resume;                  // set by the job before httpGet
    RateLimit* rateLimit = nullptr;        // not owned: the bucket every download of the program shares; null for none
    QUAD resumedFrom = 0;                  // where the body was appended to the file; 0 when it was written anew
    std::string validator;                 // the answer's strong ETag or Last-Modified, for resuming it; may be empty
    QUAD wholeLength = -1;                 // the whole file's bytes as the answer gives them, -1 when unknown
    QUAD expectedLength = -1;              // set by the job: the whole file's bytes it must have, -1 for any
    IndexTransfer* index = nullptr;        // set by the index job, not owned: the body goes there, not to a file

    HttpTransfer() = default;
    explicit HttpTransfer(HttpConnection* on) : connection(on) {}
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;
    ~HttpTransfer() { Close(outputFile); }
};

// Resets the record, opens the socket library and creates a non-blocking TCP socket; returns the
// outcome: 0, 1, 2, 3 or 4.
TransferError openConnection(HttpConnection& connection);
// Connects the transfer's connection, which waits on its progress callback meanwhile: resolves
// host (a name, an IPv4 address or an IPv6 address without brackets) and connects to
// one of its addresses at port, IPv6 and IPv4 tried in turn, each next one started a quarter of
// a second after the last unless that one failed sooner, the first to connect taken; when secure
// it makes the TLS session there, its certificate verified for host. Returns the code it also
// stores in the transfer's error: 0, 1, 5 (also for a host that isResolvableHostName and isIPv6Address refuse,
// which is never looked up), 6 (refused, unreachable), 13 (no address connected, or no TLS
// handshake, within the connect limit), 16 when the progress callback asked to stop meanwhile, or
// a TLS code (25 to 31, 40, 41; the TLS library's reason in errorDetail). When the proxies name a
// proxy for host, the connection goes to the proxy instead, through a CONNECT tunnel when secure;
// a proxy that cannot be reached gives 34, one that refuses the tunnel 33 with its status in
// httpStatus.
LONG connectToHost(HttpTransfer& transfer, const char* host, UWORD port);
// Releases what the record holds, in a fixed order; safe on a half-opened record.
void closeConnection(HttpConnection& connection);

// What a send or a receive on the connection did: moved bytes, must wait, met the end of the
// stream, or failed.
enum class IoStatus { Moved, WouldBlock, Ended, Failed };
struct IoResult {
    IoStatus status = IoStatus::Failed;
    LONG bytes = 0;  // bytes moved, for Moved
};
// One send or receive of at most length bytes on the socket, or through the TLS session when there is one.
IoResult sendSome(HttpConnection& connection, const char* bytes, LONG length);
IoResult receiveSome(HttpConnection& connection, char* buffer, LONG length);

// True when nothing has arrived on a connected socket since its last answer was read: neither a
// byte nobody asked for nor the server's close, so a further request may go out on it.
bool isConnectionQuiet(HttpConnection& connection);
// A new record, owned: closeConnection runs before it is freed.
OwnedConnection newConnection();

// Tells the progress callback (current, maximum); false, with error 16, when it asks to stop.
bool tellProgress(HttpTransfer& transfer, QUAD current, QUAD maximum);
// Tells the progress callback again what it was told last once a tenth of a second has passed
// without a call, so that Stop is taken whatever the server does; false, with error 16, when it
// asks to stop.
bool stayResponsive(HttpTransfer& transfer);
// Waits at most a tenth of a second for the transfer's socket to be ready for events (SOCKET_WAIT_*), or for
// the TLS session to make progress, then stays responsive; false, with error 16, when the progress
// callback asks to stop.
bool waitForSocket(HttpTransfer& transfer, ULONG events);
