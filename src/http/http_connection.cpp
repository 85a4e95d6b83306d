// openConnection, connectToHost and closeConnection: the lifecycle of a download's socket.
#include "http/http_connection.h"

#include <chrono>
#include <cstring>

#include "http/repository_server.h"
#include "http/transfer_limits.h"

namespace {

constexpr LONG retryTicks = 5;       // Delay(5): 0.1 s between two lookups
constexpr LONG retryWaitMs = 100;    // the longest readiness wait before a call is tried again

UWORD toNetworkOrder(UWORD value) {
    const UBYTE bytes[2] = {static_cast<UBYTE>(value >> 8), static_cast<UBYTE>(value)};
    UWORD result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

LONG fail(HttpConnection& connection, TransferError code) {
    connection.error = code;
    return code;
}

LONG resolverError() {
    LONG hostError = 0;
    const TagItem tags[] = {{SBTM_GETREF(SBTC_HERRNO), &hostError}, {TAG_DONE, 0}};
    ISocket->SocketBaseTagList(tags);
    return hostError;
}

}  // namespace

void openConnection(HttpConnection& connection) {
    connection.socket = -1;
    connection.serverAddress.reset();
    connection.hostEntry = nullptr;
    connection.hostName.reset();
    connection.error = TRANSFER_OK;
    connection.outputFile = nullptr;
    connection.headers.reset();

    connection.headers = std::make_unique<HeaderList>();
    initHeaderList(*connection.headers);

    SocketBase = OpenLibrary("bsdsocket.library", 0);
    if (!SocketBase) {
        connection.error = TRANSFER_NO_SOCKET_LIBRARY;
        return;
    }
    ISocket = static_cast<SocketIFace*>(GetInterface(SocketBase, "main", 1, nullptr));
    if (!ISocket) {
        connection.error = TRANSFER_NO_SOCKET_INTERFACE;
        return;
    }
    connection.socket = ISocket->socket(AF_INET, SOCK_STREAM, 0);
    if (connection.socket == -1) {
        connection.error = TRANSFER_NO_SOCKET;
        return;
    }
    LONG nonBlocking = 1;
    ISocket->IoctlSocket(connection.socket, FIONBIO, reinterpret_cast<char*>(&nonBlocking));
}

LONG connectToHost(HttpConnection& connection, const char* host, UWORD port) {
    connection.hostName = std::string(host);
    connection.port = port;
    // A URL or a typing slip is no host name, and must never become a lookup that leaves the machine.
    if (!isResolvableHostName(*connection.hostName)) return fail(connection, TRANSFER_UNKNOWN_HOST);

    connection.hostEntry = ISocket->gethostbyname(connection.hostName->c_str());
    // TRY_AGAIN is retried for a bounded time, counted in waits so that a virtual clock counts too.
    const LONG maximumRetries = transferLimits().resolveMilliseconds / (retryTicks * 1000 / TICKS_PER_SECOND);
    for (LONG retries = 0; !connection.hostEntry; ++retries) {
        if (resolverError() != TRY_AGAIN || retries >= maximumRetries) return fail(connection, TRANSFER_UNKNOWN_HOST);
        Delay(retryTicks);
        if (!tellProgress(connection, connection.shownCurrent, connection.shownMaximum)) return connection.error;
        connection.hostEntry = ISocket->gethostbyname(connection.hostName->c_str());
    }
    const hostent* entry = connection.hostEntry;
    if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0])
        return fail(connection, TRANSFER_UNKNOWN_HOST);

    connection.serverAddress = std::make_unique<sockaddr_in>();
    sockaddr_in& address = *connection.serverAddress;
    address.sin_family = AF_INET;
    address.sin_port = toNetworkOrder(port);
    std::memcpy(&address.sin_addr.s_addr, entry->h_addr_list[0], 4);

    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (ISocket->connect(connection.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != -1)
            return 0;
        const LONG reason = ISocket->Errno();
        if (reason == BSD_EISCONN) return 0;
        if (reason != BSD_EINPROGRESS && reason != BSD_EALREADY) return fail(connection, TRANSFER_NO_CONNECTION);
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited >= std::chrono::milliseconds(transferLimits().connectMilliseconds))
            return fail(connection, TRANSFER_NO_CONNECTION);
        if (!waitForSocket(connection, SOCKET_WAIT_WRITE)) return connection.error;
    }
}

void closeConnection(HttpConnection& connection) {
    if (connection.outputFile) {
        Close(connection.outputFile);
        connection.outputFile = nullptr;
    }
    connection.hostName.reset();
    if (connection.headers) {
        clearHeaders(*connection.headers);
        connection.headers.reset();
    }
    if (connection.socket != -1) {
        ISocket->shutdown(connection.socket, 2);
        ISocket->CloseSocket(connection.socket);
        connection.socket = -1;
    }
    if (ISocket) {
        DropInterface(ISocket);
        ISocket = nullptr;
    }
    if (SocketBase) {
        CloseLibrary(SocketBase);
        SocketBase = nullptr;
    }
    connection.serverAddress.reset();
}

bool tellProgress(HttpConnection& connection, QUAD current, QUAD maximum) {
    connection.shownCurrent = current;
    connection.shownMaximum = maximum;
    connection.lastProgressCall = std::chrono::steady_clock::now();
    if (!connection.progress || connection.progress(connection.owner, current, maximum) == 0) return true;
    connection.error = TRANSFER_STOPPED;
    return false;
}

bool stayResponsive(HttpConnection& connection) {
    if (std::chrono::steady_clock::now() - connection.lastProgressCall < std::chrono::milliseconds(retryWaitMs))
        return true;
    return tellProgress(connection, connection.shownCurrent, connection.shownMaximum);
}

bool waitForSocket(HttpConnection& connection, ULONG events) {
    ISocket->WaitSocket(connection.socket, events, retryWaitMs);
    return stayResponsive(connection);
}

bool isConnectionQuiet(HttpConnection& connection) {
    return connection.socket != -1 && ISocket->WaitSocket(connection.socket, SOCKET_WAIT_READ, 0) == 0;
}

OwnedConnection newConnection() {
    const auto release = [](HttpConnection* connection) {
        closeConnection(*connection);
        delete connection;
    };
    return OwnedConnection(new HttpConnection, HttpConnectionRelease{release});
}
