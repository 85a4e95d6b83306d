// Loopback peers for the socket and transfer tests, on the host's own sockets.
#pragma once

#include <string>

// A TCP socket bound to 127.0.0.1 at a free port, not yet listening; throws when it cannot bind.
int boundLoopbackSocket(unsigned short& port);

// The far end of a loopback connection.
class LoopbackPeer {
public:
    LoopbackPeer();  // listens on 127.0.0.1 at a free port
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    unsigned short port() const { return boundPort; }
    void acceptOne();
    void send(const std::string& bytes);
    // Closes the accepted connection; with reset it is aborted instead of closed in order.
    void close(bool reset = false);

private:
    int listener = -1;
    int connection = -1;
    unsigned short boundPort = 0;
};

// A loopback port that refuses connections: bound but never listening, so no other test can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    unsigned short port() const { return boundPort; }

private:
    int socket = -1;
    unsigned short boundPort = 0;
};
