// The far end of a loopback connection for the socket library's tests, on the host's own sockets.
#pragma once

#include <string>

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
