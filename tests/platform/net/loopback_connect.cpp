// The loopback address and the connect loop of a non-blocking socket.
#include "loopback_connect.h"

#include <cstring>

// Writes port and address byte by byte in network order, so the result is the same on any host,
// and completes a non-blocking connect by repeating it between waits.
sockaddr_in loopbackAddress(unsigned short port) {
    sockaddr_in address;
    address.sin_family = AF_INET;
    const UBYTE portBytes[2] = {static_cast<UBYTE>(port >> 8), static_cast<UBYTE>(port)};
    std::memcpy(&address.sin_port, portBytes, 2);
    const UBYTE host[4] = {127, 0, 0, 1};
    std::memcpy(&address.sin_addr.s_addr, host, 4);
    return address;
}

LONG connectWaiting(SocketIFace* sockets, LONG s, const sockaddr_in& address) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (sockets->connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
        const LONG reason = sockets->Errno();
        // A repeated connect reports this once an earlier try has gone through, so it counts as
        // success.
        if (reason == BSD_EISCONN) return 0;
        if (reason != BSD_EINPROGRESS && reason != BSD_EALREADY) return reason;
        sockets->WaitSocket(s, SOCKET_WAIT_WRITE, 100);
    }
    return -1;
}
