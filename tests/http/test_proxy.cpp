// The test proxy: one thread a client, relaying bytes both ways until either side closes.
#include "test_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "socket_peer.h"

// Accepts loopback connections and, for each, reads one request head, records it, then refuses it,
// opens a CONNECT tunnel or forwards it with the request line cut to the path. The acceptor thread
// gives each client a thread running serve, which reaches the target through connectTo and leaves
// the rest of the exchange to relay. Client threads append heads under the mutex, and the atomic
// stopping flag ends the acceptor and relay loops. refuseWith and port are set before the acceptor
// starts and only read afterwards.
struct TestProxy::State {
    int listener = -1;
    unsigned short port = 0;
    std::string refuseWith;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<std::thread> clients;
    std::thread acceptor;

    static bool sendAll(int fd, const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            // send may take only part of the bytes, hence the loop; without MSG_NOSIGNAL a peer
            // that has closed would raise SIGPIPE and end the test process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Connects to 127.0.0.1 at the port of "host:port"; -1 when it cannot.
    static int connectTo(const std::string& authority) {
        const size_t colon = authority.rfind(':');
        if (colon == std::string::npos) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(std::stoi(authority.substr(colon + 1))));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void relay(int a, int b) {
        char buffer[65536];
        pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!stopping) {
            // The 100 ms limit lets an idle relay notice stopping, which the destructor needs
            // before its join can return.
            if (::poll(ends, 2, 100) < 0) return;
            for (int i = 0; i < 2; ++i) {
                // Hang-ups and errors go to recv too, whose result of 0 or less ends the relay;
                // skipped, they would make poll return at once, over and over.
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || !sendAll(ends[1 - i].fd, std::string(buffer, static_cast<size_t>(n)))) return;
            }
        }
    }

    void serve(int client) {
        std::string head;
        char byte = 0;
        // One byte at a time, so nothing after the blank line is taken from the socket: a body or
        // tunnel bytes sent early are left for relay. The size test before compare keeps size() -
        // 4 from wrapping.
        while (head.size() < 65536 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)) {
            if (::recv(client, &byte, 1, 0) != 1) return;
            head += byte;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(head);
        }
        if (!refuseWith.empty()) {
            sendAll(client, "HTTP/1.1 " + refuseWith + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const size_t space = line.find(' ');
        const std::string method = line.substr(0, space);
        // For "CONNECT host:443 HTTP/1.1" the spaces are at 7 and 16, so the target is the 8
        // characters from 8, "host:443".
        const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
        if (method == "CONNECT") {
            const int server = connectTo(target);
            if (server < 0) {
                sendAll(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
                return;
            }
            sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
            relay(client, server);
            ::close(server);
            return;
        }
        // "GET http://host:port/path HTTP/1.1": the origin gets the path alone.
        const size_t authorityStart = target.find("://");
        if (authorityStart == std::string::npos) return;
        const size_t pathStart = target.find('/', authorityStart + 3);
        const int server = connectTo(target.substr(authorityStart + 3, pathStart - authorityStart - 3));
        if (server < 0) return;
        const std::string forwarded = method + " " + target.substr(pathStart) + line.substr(line.rfind(' ')) +
                                      head.substr(line.size());
        if (sendAll(server, forwarded)) relay(client, server);
        ::close(server);
    }
};

TestProxy::TestProxy(std::string refuseWith) : state(std::make_unique<State>()) {
    state->refuseWith = std::move(refuseWith);
    state->listener = boundLoopbackSocket(state->port);
    if (::listen(state->listener, 16) != 0) throw std::runtime_error("listen");
    state->acceptor = std::thread([this] {
        while (!state->stopping) {
            pollfd entry{state->listener, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            const int client = ::accept(state->listener, nullptr, nullptr);
            if (client < 0) continue;
            // Only the acceptor touches clients until the destructor has joined it, so the vector
            // needs no lock.
            state->clients.emplace_back([this, client] {
                state->serve(client);
                ::close(client);
            });
        }
    });
}

TestProxy::~TestProxy() {
    // The acceptor is joined first, so no thread can be added while clients is walked; the
    // listener closes last because the acceptor polls it.
    state->stopping = true;
    state->acceptor.join();
    for (std::thread& client : state->clients) client.join();
    ::close(state->listener);
}

unsigned short TestProxy::port() const { return state->port; }

std::vector<std::string> TestProxy::requests() const {
    // Copies what has arrived by now, without waiting for more.
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->requests;
}
