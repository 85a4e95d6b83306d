// openConnection, connectToHost and closeConnection: the lifecycle of a connection's socket.
#include "http/http_connection.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "http/repository_server.h"
#include "http/transfer_limits.h"

namespace {

constexpr LONG retryTicks = 5;       // Delay(5): 0.1 s between two lookups
constexpr LONG retryWaitMs = 100;    // the longest readiness wait before a call is tried again
// How long an address is given before the next one is tried beside it: long enough for a near
// server to answer, short enough that a family without a route costs a user nothing (RFC 8305).
constexpr LONG nextAddressDelayMs = 250;

// Lays the high byte first in memory whatever the machine's own byte order: port 443 becomes the
// bytes 1 and 187.
UWORD toNetworkOrder(UWORD value) {
    const UBYTE bytes[2] = {static_cast<UBYTE>(value >> 8), static_cast<UBYTE>(value)};
    UWORD result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

LONG fail(HttpTransfer& transfer, TransferError code) {
    transfer.error = code;
    return code;
}

TransferError tlsFailureCode(LONG reason) {
    switch (reason) {
    case TLSERR_NOT_TRUSTED: return TRANSFER_CERTIFICATE_NOT_TRUSTED;
    case TLSERR_OTHER_HOST: return TRANSFER_CERTIFICATE_OTHER_HOST;
    case TLSERR_EXPIRED: return TRANSFER_CERTIFICATE_EXPIRED;
    case TLSERR_SELF_SIGNED: return TRANSFER_CERTIFICATE_SELF_SIGNED;
    case TLSERR_CA_FILE: return TRANSFER_CA_FILE_UNREADABLE;
    case TLSERR_NO_MEMORY: return TRANSFER_NO_MEMORY;
    case TLSERR_PROTOCOL_VERSION: return TRANSFER_TLS_PROTOCOL_TOO_OLD;
    case TLSERR_NOT_TLS: return TRANSFER_NOT_TLS;
    default: return TRANSFER_SECURE_CONNECTION_FAILED;
    }
}

// A TLS failure without words of its own takes the library's reason along.
LONG failSecurely(HttpTransfer& transfer, TlsIFace& library, LONG reason) {
    const TransferError code = tlsFailureCode(reason);
    if (code == TRANSFER_SECURE_CONNECTION_FAILED) transfer.errorDetail = library.ErrorText();
    return fail(transfer, code);
}

// Makes the TLS session on the connected socket; a certificate that fails verification ends it.
LONG startSecureSession(HttpTransfer& transfer) {
    HttpConnection& connection = *transfer.connection;
    connection.tlsBase = OpenLibrary("tls.library", 1);
    if (connection.tlsBase)
        connection.tlsInterface = static_cast<TlsIFace*>(GetInterface(connection.tlsBase, "main", 1, nullptr));
    TlsIFace* const library = connection.tlsInterface;
    if (!library) return fail(transfer, TRANSFER_NO_TLS_LIBRARY);
    const TagItem tags[] = {{TLS_CAFile, connection.caFile.c_str()}, {TAG_DONE, 0}};
    connection.tls = library->StartSession(connection.socket, connection.hostName->c_str(), tags);
    if (!connection.tls) return failSecurely(transfer, *library, library->Errno());
    const QUAD deadline = transferClock() + transferLimits().connectMilliseconds;
    while (library->Handshake(connection.tls) != 0) {
        const LONG reason = library->Errno();
        if (reason != TLSERR_WOULDBLOCK) return failSecurely(transfer, *library, reason);
        if (transferClock() >= deadline) return fail(transfer, TRANSFER_TIMEOUT);
        if (!waitForSocket(transfer, 0)) return transfer.error;
    }
    return 0;
}

// The addresses of a lookup, freed with the list.
struct AddressList {
    SocketIFace* sockets;
    addrinfo* first = nullptr;
    AddressList(SocketIFace* library) : sockets(library) {}
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() { sockets->freeaddrinfo(first); }
};

// The addresses in the order they are tried: the resolver's first, then the families in turn.
std::vector<const addrinfo*> connectionOrder(const addrinfo* first) {
    std::vector<const addrinfo*> firstFamily, otherFamily;
    for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        (firstFamily.empty() || entry->ai_family == firstFamily.front()->ai_family ? firstFamily : otherFamily)
            .push_back(entry);
    }
    std::vector<const addrinfo*> order;
    for (std::size_t i = 0; i < std::max(firstFamily.size(), otherFamily.size()); ++i) {
        if (i < firstFamily.size()) order.push_back(firstFamily[i]);
        if (i < otherFamily.size()) order.push_back(otherFamily[i]);
    }
    return order;
}

// A connect under way to one address.
struct Attempt {
    LONG socket = -1;
    const addrinfo* address = nullptr;
    sockaddr_in ipv4;
    sockaddr_in6 ipv6;

    const sockaddr* name() const {
        return address->ai_family == AF_INET6 ? reinterpret_cast<const sockaddr*>(&ipv6)
                                              : reinterpret_cast<const sockaddr*>(&ipv4);
    }
    LONG nameLength() const {
        return address->ai_family == AF_INET6 ? static_cast<LONG>(sizeof ipv6) : static_cast<LONG>(sizeof ipv4);
    }
};

Attempt attemptAt(const addrinfo* address, UWORD port) {
    Attempt attempt;
    attempt.address = address;
    if (address->ai_family == AF_INET6) {
        attempt.ipv6.sin6_family = AF_INET6;
        attempt.ipv6.sin6_port = toNetworkOrder(port);
        const auto* found = reinterpret_cast<const sockaddr_in6*>(address->ai_addr);
        attempt.ipv6.sin6_addr = found->sin6_addr;
        attempt.ipv6.sin6_scope_id = found->sin6_scope_id;
    } else {
        attempt.ipv4.sin_family = AF_INET;
        attempt.ipv4.sin_port = toNetworkOrder(port);
        attempt.ipv4.sin_addr = reinterpret_cast<const sockaddr_in*>(address->ai_addr)->sin_addr;
    }
    return attempt;
}

enum class ConnectState { Connected, Pending, Failed };

ConnectState tryConnect(SocketIFace* sockets, const Attempt& attempt) {
    if (sockets->connect(attempt.socket, attempt.name(), attempt.nameLength()) != -1) return ConnectState::Connected;
    const LONG reason = sockets->Errno();
    if (reason == BSD_EISCONN) return ConnectState::Connected;
    return reason == BSD_EINPROGRESS || reason == BSD_EALREADY ? ConnectState::Pending : ConnectState::Failed;
}

// A socket for the attempt: the one openConnection made while it is free and of the family,
// else a new non-blocking one; -1 when none can be had.
LONG socketFor(HttpConnection& connection, LONG family, bool& ownSocketTaken) {
    SocketIFace* const sockets = connection.sockets;
    if (!ownSocketTaken && connection.socket != -1 && family == AF_INET) {
        ownSocketTaken = true;
        return connection.socket;
    }
    const LONG s = sockets->socket(family, SOCK_STREAM, 0);
    if (s == -1) return -1;
    LONG nonBlocking = 1;
    sockets->IoctlSocket(s, FIONBIO, reinterpret_cast<char*>(&nonBlocking));
    return s;
}

void closeAttempt(HttpConnection& connection, const Attempt& attempt) {
    connection.sockets->CloseSocket(attempt.socket);
    if (attempt.socket == connection.socket) connection.socket = -1;
}

// Keeps the attempt that connected: its socket becomes the connection's, its address is recorded,
// every other attempt and the unused socket of openConnection are closed.
void takeConnected(HttpConnection& connection, const Attempt& winner, std::vector<Attempt>& others) {
    for (const Attempt& other : others)
        if (other.socket != winner.socket) closeAttempt(connection, other);
    others.clear();
    if (connection.socket != -1 && connection.socket != winner.socket) connection.sockets->CloseSocket(connection.socket);
    connection.socket = winner.socket;
    if (winner.address->ai_family == AF_INET6)
        connection.serverAddress6 = std::make_unique<sockaddr_in6>(winner.ipv6);
    else
        connection.serverAddress = std::make_unique<sockaddr_in>(winner.ipv4);
}

LONG millisecondsSince(QUAD start) { return static_cast<LONG>(transferClock() - start); }

// Connects to the first address that answers, as connectToHost says.
LONG connectToFirstAnswering(HttpTransfer& transfer, const std::vector<const addrinfo*>& order, UWORD port) {
    HttpConnection& connection = *transfer.connection;
    SocketIFace* const sockets = connection.sockets;
    std::vector<Attempt> pending;
    bool ownSocketTaken = false;
    std::size_t next = 0;
    const QUAD started = transferClock();
    QUAD lastStarted = started;
    bool startNow = true;  // the last attempt failed: the next one need not wait for it
    for (;;) {
        if (next < order.size() && (startNow || millisecondsSince(lastStarted) >= nextAddressDelayMs)) {
            Attempt attempt = attemptAt(order[next++], port);
            lastStarted = transferClock();
            startNow = true;
            attempt.socket = socketFor(connection, attempt.address->ai_family, ownSocketTaken);
            if (attempt.socket == -1) continue;
            const ConnectState state = tryConnect(sockets, attempt);
            if (state == ConnectState::Connected) {
                takeConnected(connection, attempt, pending);
                return 0;
            }
            if (state == ConnectState::Failed) {
                closeAttempt(connection, attempt);
                continue;
            }
            pending.push_back(attempt);
            startNow = false;
        }
        if (pending.empty()) return fail(transfer, TRANSFER_NO_CONNECTION);
        // A server that never takes the connection has stopped answering, as one that refuses it has not.
        const bool outOfTime = millisecondsSince(started) >= transferLimits().connectMilliseconds;
        if (outOfTime) {
            for (const Attempt& attempt : pending) closeAttempt(connection, attempt);
            return fail(transfer, TRANSFER_TIMEOUT);
        }
        // The newest attempt is waited for until the next one is due; the others are asked after.
        LONG waitMs = retryWaitMs;
        if (next < order.size() && !startNow) waitMs = std::clamp<LONG>(nextAddressDelayMs - millisecondsSince(lastStarted), 0, waitMs);
        sockets->WaitSocket(pending.back().socket, SOCKET_WAIT_WRITE, waitMs);
        if (!stayResponsive(transfer)) {
            for (const Attempt& attempt : pending) closeAttempt(connection, attempt);
            return transfer.error;
        }
        for (std::size_t i = 0; i < pending.size();) {
            const ConnectState state = tryConnect(sockets, pending[i]);
            if (state == ConnectState::Connected) {
                const Attempt winner = pending[i];
                takeConnected(connection, winner, pending);
                return 0;
            }
            if (state == ConnectState::Failed) {
                closeAttempt(connection, pending[i]);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                startNow = true;
            } else {
                ++i;
            }
        }
    }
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

TransferError openConnection(HttpConnection& connection) {
    connection.socket = -1;
    connection.socketBase = nullptr;
    connection.sockets = nullptr;
    connection.tls = nullptr;
    connection.tlsBase = nullptr;
    connection.tlsInterface = nullptr;
    connection.serverAddress.reset();
    connection.serverAddress6.reset();
    connection.hostName.reset();

    connection.socketBase = OpenLibrary("bsdsocket.library", 0);
    if (!connection.socketBase) return TRANSFER_NO_SOCKET_LIBRARY;
    connection.sockets = static_cast<SocketIFace*>(GetInterface(connection.socketBase, "main", 1, nullptr));
    SocketIFace* const sockets = connection.sockets;
    if (!sockets) return TRANSFER_NO_SOCKET_INTERFACE;
    connection.socket = sockets->socket(AF_INET, SOCK_STREAM, 0);
    if (connection.socket == -1) return TRANSFER_NO_SOCKET;
    LONG nonBlocking = 1;
    sockets->IoctlSocket(connection.socket, FIONBIO, reinterpret_cast<char*>(&nonBlocking));
    return TRANSFER_OK;
}

namespace {

// Resolves name and connects to the first of its addresses that answers at port; 0, or the code
// in error.
LONG connectToName(HttpTransfer& transfer, const std::string& name, UWORD port) {
    SocketIFace* const sockets = transfer.connection->sockets;
    addrinfo hints;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList found(sockets);
    LONG lookup = sockets->getaddrinfo(name.c_str(), nullptr, &hints, &found.first);
    // A temporary failure is retried for a bounded time, counted in waits so that a virtual clock counts too.
    const LONG maximumRetries = transferLimits().resolveMilliseconds / (retryTicks * 1000 / TICKS_PER_SECOND);
    for (LONG retries = 0; lookup != 0; ++retries) {
        if (lookup != EAI_AGAIN || retries >= maximumRetries) return fail(transfer, TRANSFER_UNKNOWN_HOST);
        Delay(retryTicks);
        if (!tellProgress(transfer, transfer.shownCurrent, transfer.shownMaximum)) return transfer.error;
        lookup = sockets->getaddrinfo(name.c_str(), nullptr, &hints, &found.first);
    }
    const std::vector<const addrinfo*> order = connectionOrder(found.first);
    if (order.empty()) return fail(transfer, TRANSFER_UNKNOWN_HOST);
    return connectToFirstAnswering(transfer, order, port);
}

// The answer of a proxy to CONNECT is a header block alone; one this long is no proxy's.
constexpr size_t maxTunnelAnswerBytes = 16 * 1024;

// Asks the proxy on the connected socket for a tunnel to host:port; 0 once it answered 2xx.
LONG openTunnel(HttpTransfer& transfer, const std::string& authority, const ProxySetting& proxy) {
    HttpConnection& connection = *transfer.connection;
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!proxy.credentials.empty()) request += "Proxy-Authorization: " + basicAuthorization(proxy.credentials) + "\r\n";
    request += "\r\n";
    const QUAD started = transferClock();
    const auto outOfTime = [&] { return millisecondsSince(started) >= transferLimits().connectMilliseconds; };
    for (size_t sent = 0; sent < request.size();) {
        const IoResult result = sendSome(connection, request.data() + sent, static_cast<LONG>(request.size() - sent));
        if (result.status == IoStatus::Moved) {
            sent += static_cast<size_t>(result.bytes);
            continue;
        }
        if (result.status != IoStatus::WouldBlock) return fail(transfer, TRANSFER_NO_PROXY_CONNECTION);
        if (outOfTime()) return fail(transfer, TRANSFER_TIMEOUT);
        if (!waitForSocket(transfer, SOCKET_WAIT_WRITE)) return transfer.error;
    }
    // Read a byte at a time: what follows the answer's end is the server's, for the TLS session.
    std::string answer;
    while (answer.size() < 4 || answer.compare(answer.size() - 4, 4, "\r\n\r\n") != 0) {
        if (answer.size() >= maxTunnelAnswerBytes) return fail(transfer, TRANSFER_RECEIVE_FAILED);
        char byte = 0;
        const IoResult result = receiveSome(connection, &byte, 1);
        if (result.status == IoStatus::Moved) {
            answer += byte;
            continue;
        }
        if (result.status != IoStatus::WouldBlock) return fail(transfer, TRANSFER_RECEIVE_FAILED);
        if (outOfTime()) return fail(transfer, TRANSFER_TIMEOUT);
        if (!waitForSocket(transfer, SOCKET_WAIT_READ)) return transfer.error;
    }
    // "HTTP/1.x NNN reason"
    const bool statusLine = answer.size() > 12 && answer.compare(0, 7, "HTTP/1.") == 0 && answer[8] == ' ';
    const std::string digits = statusLine ? answer.substr(9, 3) : std::string();
    if (digits.size() != 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return fail(transfer, TRANSFER_RECEIVE_FAILED);
    transfer.httpStatus = std::stoi(digits);
    if (digits[0] != '2') return fail(transfer, TRANSFER_PROXY_REFUSED);
    transfer.httpStatus = 0;
    return 0;
}

}  // namespace

LONG connectToHost(HttpTransfer& transfer, const char* host, UWORD port) {
    HttpConnection& connection = *transfer.connection;
    connection.hostName = std::string(host);
    connection.port = port;
    connection.proxyUsed.clear();
    connection.absoluteTarget = false;
    connection.proxyAuthorization.clear();
    // A URL or a typing slip is no host name, and must never become a lookup that leaves the machine.
    if (!isResolvableHostName(*connection.hostName) && !isIPv6Address(*connection.hostName))
        return fail(transfer, TRANSFER_UNKNOWN_HOST);
    const ProxySetting* proxy = proxyFor(connection.proxies, connection.secure, *connection.hostName);
    if (!proxy) {
        if (connectToName(transfer, *connection.hostName, port) != 0) return transfer.error;
        return connection.secure ? startSecureSession(transfer) : 0;
    }
    connection.proxyUsed = proxy->text();
    if (connectToName(transfer, proxy->host, proxy->port) != 0) {
        if (transfer.error == TRANSFER_UNKNOWN_HOST || transfer.error == TRANSFER_NO_CONNECTION)
            transfer.error = TRANSFER_NO_PROXY_CONNECTION;
        return transfer.error;
    }
    if (!connection.secure) {
        connection.absoluteTarget = true;
        if (!proxy->credentials.empty()) connection.proxyAuthorization = basicAuthorization(proxy->credentials);
        return 0;
    }
    if (openTunnel(transfer, hostInUrl(*connection.hostName) + ":" + std::to_string(port), *proxy) != 0)
        return transfer.error;
    return startSecureSession(transfer);
}

void closeConnection(HttpConnection& connection) {
    connection.hostName.reset();
    // The session ends, with its close_notify, while its socket is still open.
    if (connection.tls) {
        connection.tlsInterface->EndSession(connection.tls);
        connection.tls = nullptr;
    }
    releaseLibrary(connection.tlsInterface, connection.tlsBase);
    if (connection.socket != -1) {
        connection.sockets->shutdown(connection.socket, 2);
        connection.sockets->CloseSocket(connection.socket);
        connection.socket = -1;
    }
    releaseLibrary(connection.sockets, connection.socketBase);
    connection.serverAddress.reset();
    connection.serverAddress6.reset();
}

bool tellProgress(HttpTransfer& transfer, QUAD current, QUAD maximum) {
    transfer.shownCurrent = current;
    transfer.shownMaximum = maximum;
    transfer.lastProgressCall = transferClock();
    if (!transfer.progress || transfer.progress(transfer.owner, current, maximum) == 0) return true;
    transfer.error = TRANSFER_STOPPED;
    return false;
}

bool stayResponsive(HttpTransfer& transfer) {
    if (transferClock() - transfer.lastProgressCall < retryWaitMs) return true;
    return tellProgress(transfer, transfer.shownCurrent, transfer.shownMaximum);
}

bool waitForSocket(HttpTransfer& transfer, ULONG events) {
    const HttpConnection& connection = *transfer.connection;
    // A session knows itself whether it waits to read or to write.
    if (connection.tls)
        connection.tlsInterface->WaitSession(connection.tls, retryWaitMs);
    else
        connection.sockets->WaitSocket(connection.socket, events, retryWaitMs);
    return stayResponsive(transfer);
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
