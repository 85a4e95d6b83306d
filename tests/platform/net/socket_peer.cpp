// The loopback peer on POSIX sockets.
#include "socket_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

// Provides listening, accepting and refusing ends on loopback. The zeroed address asks for port 0,
// so the kernel picks a free port and getsockname reads it back. Failure to bind or listen throws.
int boundLoopbackSocket(unsigned short& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

LoopbackPeer::LoopbackPeer() {
    listener = boundLoopbackSocket(boundPort);
    // From here clients can connect before acceptOne runs, because the kernel queues them.
    if (::listen(listener, 4) != 0) throw std::runtime_error("listen");
}

LoopbackPeer::~LoopbackPeer() {
    close();
    ::close(listener);
}

void LoopbackPeer::acceptOne() { connection = ::accept(listener, nullptr, nullptr); }

void LoopbackPeer::send(const std::string& bytes) {
    (void)!::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void LoopbackPeer::close(bool reset) {
    if (connection < 0) return;
    if (reset) {
        // Lingering switched on with a time of zero makes close drop the connection with a reset.
        linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection);
    // Marks the connection as closed, so the destructor's call does nothing more.
    connection = -1;
}

RefusingPort::RefusingPort() { socket = boundLoopbackSocket(boundPort); }

RefusingPort::~RefusingPort() { ::close(socket); }
