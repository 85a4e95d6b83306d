// An OpenSSL BIO that moves a session's bytes through the socket library's send and recv.
#pragma once

#include <openssl/types.h>

#include <string>

#include "platform/net/socket.h"

// The socket under a session and what it last did that ends the session, read when a TLS call fails.
struct SocketLink {
    SocketIFace* sockets = nullptr;
    LONG socket = -1;
    bool peerClosed = false;  // recv saw the end of the stream, or the connection was reset
    LONG socketError = 0;     // the BSD number of another failure of send or recv
    std::string firstBytes;   // the first bytes the peer sent (a few), to tell a plain HTTP answer
};

// A BIO over link, which must outlive it; null when OpenSSL cannot make one.
BIO* newSocketBio(SocketLink& link);
