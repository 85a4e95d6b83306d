// The scripted server's thread: accept, then read each request head and answer it, until an answer closes or resets.
#include "script_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A socket on the loopback of that family bound to port (0: a free one), not listening, and not
// inherited by a program the test starts; the port it got. Such sockets share their port, so that
// one may keep it, never listening, once another stopped listening there: every connect is then
// refused, and none can meet itself on a port left free.
int loopbackSocket(Loopback on, unsigned short& port) {
    const int fd = ::socket(on == Loopback::IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (on == Loopback::IPv6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        length = sizeof address;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) throw std::runtime_error("bind");
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    port = ntohs(on == Loopback::IPv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                                      : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return fd;
}

}  // namespace

struct ScriptServer::State {
    std::vector<ScriptedAnswer> answers;
    Loopback on = Loopback::IPv4;
    int listener = -1;
    int wakePipe[2] = {-1, -1};
    unsigned short port = 0;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> requests;
    size_t connections = 0;
    size_t next = 0;  // the answer the next request gets
    std::thread thread;

    bool stopRequested() const {
        pollfd wake{wakePipe[0], POLLIN, 0};
        return ::poll(&wake, 1, 0) > 0;
    }

    // Waits for milliseconds unless the server stops first; false when stopping.
    bool pause(int milliseconds) const {
        pollfd wake{wakePipe[0], POLLIN, 0};
        return ::poll(&wake, 1, milliseconds) == 0;
    }

    static bool sendAll(int client, const char* bytes, size_t length) {
        for (size_t sent = 0; sent < length;) {
            const ssize_t result = ::send(client, bytes + sent, length - sent, MSG_NOSIGNAL);
            if (result <= 0) return false;
            sent += static_cast<size_t>(result);
        }
        return true;
    }

    // Sends the answer's bytes, then its trickle; false when the client went away or the server stops.
    bool sendAnswer(int client, const ScriptedAnswer& answer) const {
        if (!sendAll(client, answer.bytes.data(), answer.bytes.size())) return false;
        const size_t piece = std::max<size_t>(answer.pieceBytes, 1);
        for (size_t sent = 0; sent < answer.trickle.size(); sent += piece) {
            if (!pause(answer.pauseMilliseconds)) return false;
            if (!sendAll(client, answer.trickle.data() + sent, std::min(piece, answer.trickle.size() - sent))) return false;
        }
        return true;
    }

    // Waits for fd to be readable or the server to stop; false when stopping.
    bool waitReadable(int fd) const {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        for (;;) {
            if (::poll(entries, 2, -1) < 0) continue;
            if (entries[1].revents) return false;
            if (entries[0].revents) return true;
        }
    }

    // Reads one request head; false when the client closed first or the server stops. What came
    // after the head (a request sent ahead, before this one was answered) waits in carried.
    bool readRequest(int client, std::string& carried) {
        std::string head = std::move(carried);
        carried.clear();
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(client)) return false;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            head.append(buffer, static_cast<size_t>(got));
        }
        const size_t end = head.find("\r\n\r\n") + 4;
        carried = head.substr(end);
        head.resize(end);
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(head);
        }
        changed.notify_all();
        return true;
    }

    // Answers the requests of one connection in turn, until an answer closes it or none is left;
    // true when the last answer asks to stop listening.
    bool serve(int client) {
        std::string carried;
        while (readRequest(client, carried)) {
            ScriptedAnswer answer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= answers.size()) return false;
                answer = answers[next++];
            }
            if (!sendAnswer(client, answer)) return false;
            if (answer.after == ScriptedAnswer::After::Reset) {
                linger abort{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                return false;
            }
            if (answer.after == ScriptedAnswer::After::Refuse) return true;
            if (answer.after == ScriptedAnswer::After::Close) return false;
        }
        return false;
    }

    void run() {
        for (;;) {
            if (!waitReadable(listener)) return;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++connections;
            }
            const bool refuseFromNow = serve(client);
            ::close(client);
            if (refuseFromNow) {
                ::close(listener);
                listener = loopbackSocket(on, port);
                return;
            }
            if (stopRequested()) return;
        }
    }
};

namespace {

// A socket bound to ::1 alone at port (0: a free one), not yet listening; the port it got.
int boundIPv6LoopbackSocket(unsigned short& port) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind ::1");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin6_port);
    return fd;
}

}  // namespace

ScriptServer::ScriptServer(std::vector<ScriptedAnswer> answers, Loopback on) : state(std::make_unique<State>()) {
    state->answers = std::move(answers);
    state->next = 0;
    // A program the test starts must not hold the server's sockets open.
    if (::pipe2(state->wakePipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    state->on = on;
    unsigned short port = 0;
    state->listener = loopbackSocket(on, port);
    if (::listen(state->listener, 16) != 0) throw std::runtime_error("listen");
    state->port = port;
    state->thread = std::thread([this] { state->run(); });
}

ScriptServer::~ScriptServer() {
    const char stop = 's';
    (void)!::write(state->wakePipe[1], &stop, 1);
    state->thread.join();
    if (state->listener >= 0) ::close(state->listener);
    ::close(state->wakePipe[0]);
    ::close(state->wakePipe[1]);
}

unsigned short ScriptServer::port() const { return state->port; }

void ScriptServer::replaceAnswers(std::vector<ScriptedAnswer> answers) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->answers = std::move(answers);
    state->next = 0;
    state->requests.clear();
    state->connections = 0;
}

std::vector<std::string> ScriptServer::requests(size_t count) const {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->requests.size() >= count; });
    return state->requests;
}

size_t ScriptServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->connections;
}

std::string contentLengthResponse(const std::string& body, const std::string& status) {
    return "HTTP/1.1 " + status + "\r\nServer: script\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
}

std::string chunkedResponse(const std::vector<std::string>& chunks, const std::string& status) {
    std::string response = "HTTP/1.1 " + status + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string& chunk : chunks) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx", chunk.size());
        response += std::string(size) + "\r\n" + chunk + "\r\n";
    }
    return response + "0\r\n\r\n";
}

FullListener::FullListener() : FullListener(Loopback::IPv4) {}

FullListener::FullListener(Loopback on, unsigned short port) {
    boundPort = port;
    listener = on == Loopback::IPv6 ? boundIPv6LoopbackSocket(boundPort) : boundLoopbackSocket(boundPort);
    if (::listen(listener, 0) != 0) throw std::runtime_error("listen");
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ipv4.sin_port = htons(boundPort);
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_addr = in6addr_loopback;
    ipv6.sin6_port = htons(boundPort);
    for (int i = 0; i < 2; ++i) {
        const int filler = ::socket(on == Loopback::IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (on == Loopback::IPv6)
            ::connect(filler, reinterpret_cast<sockaddr*>(&ipv6), sizeof ipv6);
        else
            ::connect(filler, reinterpret_cast<sockaddr*>(&ipv4), sizeof ipv4);
        fillers.push_back(filler);
    }
}

FullListener::~FullListener() {
    for (int filler : fillers) ::close(filler);
    ::close(listener);
}
