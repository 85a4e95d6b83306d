// A scripted HTTP server on 127.0.0.1 for the transfer tests: each request gets the next scripted answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "socket_peer.h"

struct ScriptedAnswer {
    enum class After {
        Close,     // close the connection once the bytes are sent
        HoldOpen,  // keep it open, as a keep-alive server does: a further request on it gets the next answer
        Reset,     // abort it with a reset
        Refuse,    // close it and stop listening, keeping the port: every later connect is refused
    };
    std::string bytes{};
    After after = After::HoldOpen;
    // Sent after bytes, pieceBytes at a time with a pause of pauseMilliseconds before each, as by
    // a server that trickles them; it ends early when the client goes away.
    std::string trickle{};
    size_t pieceBytes = 1;
    int pauseMilliseconds = 0;
};

// Which loopback address a test server listens on: 127.0.0.1, or ::1 alone.
enum class Loopback { IPv4, IPv6 };

class ScriptServer {
public:
    explicit ScriptServer(std::vector<ScriptedAnswer> answers, Loopback on = Loopback::IPv4);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    unsigned short port() const;
    // Starts over with other answers, forgetting the requests and connections so far; for a run of
    // cases on one port, while no client is connected.
    void replaceAnswers(std::vector<ScriptedAnswer> answers);
    // The head of each request so far, in order; waits until count have arrived.
    std::vector<std::string> requests(size_t count = 0) const;
    size_t connectionCount() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// A listener whose accept queue is full: the loopback drops further SYNs, so a connect stays pending.
class FullListener {
public:
    // At a free port of 127.0.0.1, or at port (0: a free one) of ::1 alone.
    FullListener();
    explicit FullListener(Loopback on, unsigned short port = 0);
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    unsigned short port() const { return boundPort; }

private:
    int listener = -1;
    std::vector<int> fillers;
    unsigned short boundPort = 0;
};

// A response with a Content-Length header for body.
std::string contentLengthResponse(const std::string& body, const std::string& status = "200 OK");
// A response whose body is sent in the given chunks, then the zero chunk and an empty trailer.
std::string chunkedResponse(const std::vector<std::string>& chunks, const std::string& status = "200 OK");
