// Connecting a socket of the socket library to a loopback port, in the platform's own calls.
#pragma once

#include "platform/net/socket.h"

// The address 127.0.0.1:port.
sockaddr_in loopbackAddress(unsigned short port);
// Connects s the way a program must on a non-blocking socket, waiting 0.1 s between tries and
// giving up after 100 of them; 0, or the last Errno (-1 when the tries ran out).
LONG connectWaiting(SocketIFace* sockets, LONG s, const sockaddr_in& address);
