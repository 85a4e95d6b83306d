// openConnection, connectToHost and closeConnection: the lifecycle of a download's socket.
#include "http/http_connection.h"

#include <chrono>
#include <cstring>

#include "http/repository_server.h"
#include "http/transfer_limits.h"

namespace {

constexpr LONG retryTicks = 5;       // Delay(5): 0.1 s between two lookups
// Serves twice: as the timeout of one wait in waitForSocket and as the least gap between progress
// calls in stayResponsive.
constexpr LONG retryWaitMs = 100;    // the longest readiness wait before a call is tried again

// Lays the high byte first in memory whatever the machine's own byte order: port 443 becomes the
// bytes 1 and 187.
UWORD toNetworkOrder(UWORD value) {
    const UBYTE bytes[2] = {static_cast<UBYTE>(value >> 8), static_cast<UBYTE>(value)};
    UWORD result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// Returns the code it stores, so that a step can end with one return statement. It releases
// nothing; what was opened stays in the record for closeConnection.
LONG fail(HttpConnection& connection, TransferError code) {
    connection.error = code;
    return code;
}

// A reason without a case of its own is reported as the general TRANSFER_SECURE_CONNECTION_FAILED.
TransferError tlsFailureCode(LONG reason) {
    switch (reason) {
    case TLSERR_NOT_TRUSTED: return TRANSFER_CERTIFICATE_NOT_TRUSTED;
    case TLSERR_OTHER_HOST: return TRANSFER_CERTIFICATE_OTHER_HOST;
    case TLSERR_EXPIRED: return TRANSFER_CERTIFICATE_EXPIRED;
    case TLSERR_SELF_SIGNED: return TRANSFER_CERTIFICATE_SELF_SIGNED;
    case TLSERR_CA_FILE: return TRANSFER_CA_FILE_UNREADABLE;
    case TLSERR_NO_MEMORY: return TRANSFER_NO_MEMORY;
    default: return TRANSFER_SECURE_CONNECTION_FAILED;
    }
}

// Makes the TLS session on the connected socket; a certificate that fails verification ends it.
LONG startSecureSession(HttpConnection& connection) {
    connection.tlsBase = OpenLibrary("tls.library", 1);
    if (connection.tlsBase)
        connection.tlsInterface = static_cast<TlsIFace*>(GetInterface(connection.tlsBase, "main", 1, nullptr));
    TlsIFace* const library = connection.tlsInterface;
    // One test covers both failures, because openConnection left tlsInterface null and it stays so
    // when the library does not open.
    if (!library) return fail(connection, TRANSFER_NO_TLS_LIBRARY);
    const TagItem tags[] = {{TLS_CAFile, connection.caFile.c_str()}, {TAG_DONE, 0}};
    connection.tls = library->StartSession(connection.socket, connection.hostName->c_str(), tags);
    if (!connection.tls) return fail(connection, tlsFailureCode(library->Errno()));
    // The handshake gets a full connectMilliseconds of its own, apart from the time the TCP
    // connect took.
    const auto started = std::chrono::steady_clock::now();
    while (library->Handshake(connection.tls) != 0) {
        const LONG reason = library->Errno();
        // Only TLSERR_WOULDBLOCK means that the handshake is still under way and must be called
        // again; any other reason is final.
        if (reason != TLSERR_WOULDBLOCK) return fail(connection, tlsFailureCode(reason));
        if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(transferLimits().connectMilliseconds))
            return fail(connection, TRANSFER_TIMEOUT);
        // The events are 0 because the session exists by now, and waitForSocket then waits through
        // it and ignores them.
        if (!waitForSocket(connection, 0)) return connection.error;
    }
    return 0;
}

// Reads the resolver's own error code, which is kept apart from Errno(): the tag passes the
// address of hostError, and the library writes the code there.
LONG resolverError(SocketIFace* sockets) {
    LONG hostError = 0;
    const TagItem tags[] = {{SBTM_GETREF(SBTC_HERRNO), &hostError}, {TAG_DONE, 0}};
    sockets->SocketBaseTagList(tags);
    return hostError;
}

// Drops a library's interface, then closes the library, leaving both empty.
template <class Interface>
void releaseLibrary(Interface*& interface, Library*& library) {
    // Each pointer is tested by itself, since a library may have opened without yielding its
    // interface.
    if (interface) DropInterface(interface);
    if (library) CloseLibrary(library);
    interface = nullptr;
    library = nullptr;
}

}  // namespace

// Overwrites the handles without releasing them, so a record that was in use must go through
// closeConnection first. Each failure returns early with error set, and the members not reached
// keep the empty values by which closeConnection knows there is nothing to release.
void openConnection(HttpConnection& connection) {
    // No socket is -1, not 0, since 0 can be a valid descriptor.
    connection.socket = -1;
    connection.socketBase = nullptr;
    connection.sockets = nullptr;
    connection.tls = nullptr;
    connection.tlsBase = nullptr;
    connection.tlsInterface = nullptr;
    connection.serverAddress.reset();
    connection.hostEntry = nullptr;
    connection.hostName.reset();
    connection.error = TRANSFER_OK;
    connection.outputFile = nullptr;
    connection.headers.reset();
    connection.targetAhead.clear();
    connection.bytesAhead.clear();

    connection.headers = std::make_unique<HeaderList>();
    initHeaderList(*connection.headers);

    connection.socketBase = OpenLibrary("bsdsocket.library", 0);
    if (!connection.socketBase) {
        connection.error = TRANSFER_NO_SOCKET_LIBRARY;
        return;
    }
    connection.sockets = static_cast<SocketIFace*>(GetInterface(connection.socketBase, "main", 1, nullptr));
    SocketIFace* const sockets = connection.sockets;
    if (!sockets) {
        connection.error = TRANSFER_NO_SOCKET_INTERFACE;
        return;
    }
    connection.socket = sockets->socket(AF_INET, SOCK_STREAM, 0);
    if (connection.socket == -1) {
        connection.error = TRANSFER_NO_SOCKET;
        return;
    }
    // With a non-blocking socket, connect, send and recv return at once, and the waiting is left
    // to waitForSocket, where the progress callback can ask to stop.
    LONG nonBlocking = 1;
    sockets->IoctlSocket(connection.socket, FIONBIO, reinterpret_cast<char*>(&nonBlocking));
}

// Uses the socket interface without testing it, so openConnection must have succeeded before.
LONG connectToHost(HttpConnection& connection, const char* host, UWORD port) {
    SocketIFace* const sockets = connection.sockets;
    // The copy outlives this call: the TLS session is made for this name, and sendRequest puts it
    // in the Host line.
    connection.hostName = std::string(host);
    connection.port = port;
    // A URL or a typing slip is no host name, and must never become a lookup that leaves the machine.
    if (!isResolvableHostName(*connection.hostName)) return fail(connection, TRANSFER_UNKNOWN_HOST);

    connection.hostEntry = sockets->gethostbyname(connection.hostName->c_str());
    // TRY_AGAIN is retried for a bounded time, counted in waits so that a virtual clock counts too.
    const LONG maximumRetries = transferLimits().resolveMilliseconds / (retryTicks * 1000 / TICKS_PER_SECOND);
    // Counts the waits after the first lookup. A wait is 5 * 1000 / 50 = 100 ms, so a
    // resolveMilliseconds of 3000 would allow 30 of them.
    for (LONG retries = 0; !connection.hostEntry; ++retries) {
        // Any resolver error but TRY_AGAIN is final, so an unknown name fails without a wait.
        if (resolverError(sockets) != TRY_AGAIN || retries >= maximumRetries) return fail(connection, TRANSFER_UNKNOWN_HOST);
        Delay(retryTicks);
        // Repeats the last values, only to give the callback its chance to stop during a long
        // lookup.
        if (!tellProgress(connection, connection.shownCurrent, connection.shownMaximum)) return connection.error;
        connection.hostEntry = sockets->gethostbyname(connection.hostName->c_str());
    }
    const hostent* entry = connection.hostEntry;
    // The copy below takes exactly four bytes from the first address, so the entry must be IPv4
    // and have one.
    if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0])
        return fail(connection, TRANSFER_UNKNOWN_HOST);

    connection.serverAddress = std::make_unique<sockaddr_in>();
    sockaddr_in& address = *connection.serverAddress;
    address.sin_family = AF_INET;
    address.sin_port = toNetworkOrder(port);
    std::memcpy(&address.sin_addr.s_addr, entry->h_addr_list[0], 4);

    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // On a non-blocking socket the first call usually only starts the connection. Repeating it
        // asks for the outcome: BSD_EALREADY while it is under way, BSD_EISCONN once it stands,
        // and another code when it failed.
        if (sockets->connect(connection.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1)
            break;
        const LONG reason = sockets->Errno();
        if (reason == BSD_EISCONN) break;
        if (reason != BSD_EINPROGRESS && reason != BSD_EALREADY) return fail(connection, TRANSFER_NO_CONNECTION);
        const auto waited = std::chrono::steady_clock::now() - started;
        // Tested after an attempt, so connect is called at least once however short the limit is.
        if (waited >= std::chrono::milliseconds(transferLimits().connectMilliseconds))
            return fail(connection, TRANSFER_NO_CONNECTION);
        if (!waitForSocket(connection, SOCKET_WAIT_WRITE)) return connection.error;
    }
    return connection.secure ? startSecureSession(connection) : 0;
}

// Goes from the inside out: session, TLS library, socket, socket library, as each is ended through
// the one released after it. Handles are emptied on the way, so a second call finds nothing to
// release. The error and the other results stay readable afterwards.
void closeConnection(HttpConnection& connection) {
    if (connection.outputFile) {
        Close(connection.outputFile);
        connection.outputFile = nullptr;
    }
    connection.hostName.reset();
    connection.targetAhead.clear();
    connection.bytesAhead.clear();
    if (connection.headers) {
        clearHeaders(*connection.headers);
        connection.headers.reset();
    }
    // The session ends, with its close_notify, while its socket is still open.
    if (connection.tls) {
        connection.tlsInterface->EndSession(connection.tls);
        connection.tls = nullptr;
    }
    // Comes after EndSession, which is called through this interface.
    releaseLibrary(connection.tlsInterface, connection.tlsBase);
    if (connection.socket != -1) {
        connection.sockets->shutdown(connection.socket, 2);
        connection.sockets->CloseSocket(connection.socket);
        connection.socket = -1;
    }
    // Comes after CloseSocket, which still needs the interface dropped here.
    releaseLibrary(connection.sockets, connection.socketBase);
    connection.serverAddress.reset();
}

// Stores the values before the call, so that stayResponsive can repeat them. A callback result
// other than 0 means stop; without a callback the transfer goes on.
bool tellProgress(HttpConnection& connection, QUAD current, QUAD maximum) {
    connection.shownCurrent = current;
    connection.shownMaximum = maximum;
    connection.lastProgressCall = std::chrono::steady_clock::now();
    if (!connection.progress || connection.progress(connection.owner, current, maximum) == 0) return true;
    connection.error = TRANSFER_STOPPED;
    return false;
}

// Cheap enough to call after every read: within 100 ms of the last progress call it only compares
// times.
bool stayResponsive(HttpConnection& connection) {
    if (std::chrono::steady_clock::now() - connection.lastProgressCall < std::chrono::milliseconds(retryWaitMs))
        return true;
    return tellProgress(connection, connection.shownCurrent, connection.shownMaximum);
}

bool waitForSocket(HttpConnection& connection, ULONG events) {
    // A session knows itself whether it waits to read or to write.
    if (connection.tls)
        connection.tlsInterface->WaitSession(connection.tls, retryWaitMs);
    else
        connection.sockets->WaitSocket(connection.socket, events, retryWaitMs);
    // The outcome of the wait is not looked at. Ready or timed out, the caller tries its call
    // again and learns the state from that, and so has to keep its own time limit.
    return stayResponsive(connection);
}

// May move fewer bytes than asked; the caller goes on from the count returned, as sendRequest
// does.
IoResult sendSome(HttpConnection& connection, const char* bytes, LONG length) {
    if (connection.tls) {
        TlsIFace* const library = connection.tlsInterface;
        const LONG sent = library->Send(connection.tls, bytes, length);
        // Through TLS only a positive count is progress; for anything else Errno() tells a wait
        // from a failure.
        if (sent > 0) return {IoStatus::Moved, sent};
        return {library->Errno() == TLSERR_WOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
    }
    const LONG sent = connection.sockets->send(connection.socket, bytes, length, 0);
    if (sent >= 0) return {IoStatus::Moved, sent};
    return {connection.sockets->Errno() == BSD_EWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
}

// Keeps the end of the stream apart from a failure and leaves it to the caller whether an end is
// acceptable at that point.
IoResult receiveSome(HttpConnection& connection, char* buffer, LONG length) {
    if (connection.tls) {
        TlsIFace* const library = connection.tlsInterface;
        const LONG received = library->Recv(connection.tls, buffer, length);
        if (received > 0) return {IoStatus::Moved, received};
        if (received == 0) return {IoStatus::Ended};
        const LONG reason = library->Errno();
        // The session can report its end in two ways, by a count of 0 or by TLSERR_CLOSED, and
        // both become Ended.
        return {reason == TLSERR_WOULDBLOCK ? IoStatus::WouldBlock
                : reason == TLSERR_CLOSED   ? IoStatus::Ended
                                            : IoStatus::Failed};
    }
    const LONG received = connection.sockets->recv(connection.socket, buffer, length, 0);
    if (received > 0) return {IoStatus::Moved, received};
    if (received == 0) return {IoStatus::Ended};
    return {connection.sockets->Errno() == BSD_EWOULDBLOCK ? IoStatus::WouldBlock : IoStatus::Failed};
}

bool isConnectionQuiet(HttpConnection& connection) {
    if (connection.socket == -1) return false;
    // A timeout of 0 polls without waiting. The server's close makes a socket readable just as
    // data do, so 0 ready sockets rules out both.
    if (!connection.tls) return connection.sockets->WaitSocket(connection.socket, SOCKET_WAIT_READ, 0) == 0;
    // Records of the protocol alone, such as a session ticket, may have come; no byte of data and no end.
    char byte = 0;
    TlsIFace* const library = connection.tlsInterface;
    // This is a real read: a byte that had arrived is taken from the session and lost, so after
    // false the connection must not carry another answer.
    return library->Recv(connection.tls, &byte, 1) == -1 && library->Errno() == TLSERR_WOULDBLOCK;
}

// The record is not open yet; openConnection has to follow. Dropping it unopened is fine, because
// its members start out empty and closeConnection skips them.
OwnedConnection newConnection() {
    const auto release = [](HttpConnection* connection) {
        closeConnection(*connection);
        delete connection;
    };
    return OwnedConnection(new HttpConnection, HttpConnectionRelease{release});
}
