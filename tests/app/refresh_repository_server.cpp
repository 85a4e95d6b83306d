// A repository web server for the command tests: one request per connection, answered in full.
#include "refresh_repository_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace {

// A held answer never blocks a broken test run for longer than this.
constexpr auto HOLD_LIMIT = std::chrono::seconds(20);
// Upper bound on how long an idle accept loop takes to notice stopping_, and so on how long the
// destructor's join waits for it.
constexpr int ACCEPT_POLL_MS = 50;
constexpr auto TRICKLE_PAUSE = std::chrono::milliseconds(50);
// Checked before each read, so a request can exceed this by up to one buffer.
constexpr size_t MAX_REQUEST_BYTES = 16 * 1024;

std::string reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has gone
// away, as after Stop, into an error return instead of a SIGPIPE that would end the test process;
// the rest is then dropped.
void sendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// The path of "GET /path HTTP/1.1", without its '/'; empty when the request is not a GET.
std::string requestPath(const std::string& request) {
    if (request.rfind("GET /", 0) != 0)
        return std::string();
    // Index 5 is just past "GET /". For "GET /share/FULLINDEX.readme HTTP/1.1" the next blank is
    // at 27, giving the 22 characters of "share/FULLINDEX.readme".
    const size_t end = request.find(' ', 5);
    return end == std::string::npos ? std::string() : request.substr(5, end - 5);
}

}  // namespace

RepositoryServer::RepositoryServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("socket");
    // Its connections share the setting, so that the port can be kept once it stops listening.
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers running side by side do not collide;
    // getsockname then reads back which one it was.
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the loop uses listener_ at once.
    thread_ = std::thread([this] { acceptLoop(); });
}

RepositoryServer::~RepositoryServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // An answer held halfway waits on this flag and not on stopping_, so both must be set or
        // the join would last until HOLD_LIMIT.
        heldReleased_ = true;
    }
    heldChanged_.notify_all();
    // Joined before the close, since the thread uses listener_ and may replace it.
    thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string RepositoryServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

// Replaces the whole answer, including any hold, ETag or coding set before, so holdHalfway,
// tagWithETag and codeAs belong after this call.
void RepositoryServer::serve(const std::string& path, const std::string& body, const std::string& mediaType) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{200, body, false, mediaType, "", false, ""};
}

void RepositoryServer::serveChunked(const std::string& path, const std::string& body, const std::string& mediaType) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{200, body, false, mediaType, "", true, ""};
}

void RepositoryServer::answerStatus(const std::string& path, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = Answer{status, reasonOf(status) + "\n", false, "", "", false, ""};
}

void RepositoryServer::holdHalfway(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path].held = true;
    // One flag serves every held path: arming a hold here cancels an earlier release, and
    // releaseHeld lets all of them go.
    heldReleased_ = false;
}

void RepositoryServer::tagWithETag(const std::string& path, const std::string& etag) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path].etag = etag;
}

// Sets only the Content-Encoding header. The body goes out unchanged, so the caller supplies bytes
// already coded, or deliberately broken ones.
void RepositoryServer::codeAs(const std::string& path, const std::string& coding) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path].coding = coding;
}

void RepositoryServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        heldReleased_ = true;
    }
    heldChanged_.notify_all();
}

// The request for path is itself still answered; the silence begins with the next request and
// lasts as long as the server.
void RepositoryServer::fallSilentAfter(const std::string& path, bool trickling) {
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = path;
    trickling_ = trickling;
}

void RepositoryServer::refuseAfter(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseAfter_ = path;
}

// Returns a copy taken under the lock, as the server thread may still be appending. Requests that
// got a 404, a 304 or silence are listed too.
std::vector<std::string> RepositoryServer::requestedPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}

void RepositoryServer::acceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, ACCEPT_POLL_MS) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        // Answered on this thread, so while one answer is held later connections wait in the
        // listen queue.
        answer(client);
        ::close(client);
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusing_) {
            // A port kept bound but not listening refuses every connect; one left free could
            // become a connect's own and let it meet itself.
            ::close(listener_);
            listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
            const int reuse = 1;  // the listener's connections may still hold the port, sharing the setting
            ::setsockopt(listener_, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof reuse);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The same port again, so address() stays valid and now names a port that refuses.
            address.sin_port = htons(static_cast<uint16_t>(port_));
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                throw std::runtime_error("bind");
            return;
        }
    }
}

void RepositoryServer::answer(int client) {
    std::string request;
    char buffer[2048];
    // The headers may arrive in several pieces; the blank line ends them, and a GET has no body to
    // wait for.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < MAX_REQUEST_BYTES) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const std::string path = requestPath(request);
    Answer reply{404, "Not Found\n", false, "", "", false, ""};
    {
        std::unique_lock<std::mutex> lock(mutex_);
        requested_.push_back(path);
        if (silent_) {
            const auto until = std::chrono::steady_clock::now() + HOLD_LIMIT;
            if (!trickling_) {
                // Waits on stopping_ alone, so releaseHeld does not end the silence. The
                // connection then closes without a byte sent.
                heldChanged_.wait_until(lock, until, [this] { return stopping_; });
                return;
            }
            // Promises far more than is ever sent: at one byte per 50 ms for at most 20 s, about
            // 400 bytes arrive and the transfer never completes.
            sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
            // A byte every pause, until the client goes away or the server stops.
            while (!heldChanged_.wait_for(lock, TRICKLE_PAUSE, [this] { return stopping_; }) &&
                   std::chrono::steady_clock::now() < until && ::send(client, "t", 1, MSG_NOSIGNAL) == 1) {
            }
            return;
        }
        if (auto found = answers_.find(path); found != answers_.end())
            reply = found->second;
        // Set after the silent_ check above, so they take effect only once this request has its
        // answer.
        silent_ = path == silentAfter_;
        refusing_ = path == refuseAfter_;
    }
    // An answer asked for again with its own ETag has not changed.
    if (!reply.etag.empty() && request.find("\r\nIf-None-Match: " + reply.etag + "\r\n") != std::string::npos) {
        reply.status = 304;
        reply.body.clear();
        reply.chunked = false;
    }
    // Chosen before the body is wrapped below, so Content-Length counts the plain body.
    const std::string framing = reply.chunked ? "\r\nTransfer-Encoding: chunked"
                                              : "\r\nContent-Length: " + std::to_string(reply.body.size());
    if (reply.chunked) {
        std::ostringstream chunk;
        // The whole body is one chunk with its size in hex: 26 bytes are announced as "1a". An
        // empty body is skipped because a chunk of size 0 is the end marker.
        if (!reply.body.empty()) chunk << std::hex << reply.body.size() << "\r\n" << reply.body << "\r\n";
        chunk << "0\r\n\r\n";
        reply.body = chunk.str();
    }
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + framing +
                             (reply.mediaType.empty() ? "" : "\r\nContent-Type: " + reply.mediaType) +
                             (reply.etag.empty() ? "" : "\r\nETag: " + reply.etag) +
                             (reply.coding.empty() ? "" : "\r\nContent-Encoding: " + reply.coding) +
                             "\r\nConnection: close\r\n\r\n";
    if (!reply.held) {
        sendAll(client, head + reply.body);
        return;
    }
    // The headers already announce the full length, so the client knows more is due: of 1000 bytes
    // 500 go now and 500 after the release. A chunked body is split by its framed bytes.
    const size_t half = reply.body.size() / 2;
    sendAll(client, head + reply.body.substr(0, half));
    std::unique_lock<std::mutex> lock(mutex_);
    // Whether released or timed out, the rest is sent; if the client has left, sendAll just gives
    // up.
    heldChanged_.wait_for(lock, HOLD_LIMIT, [this] { return heldReleased_; });
    lock.unlock();
    sendAll(client, reply.body.substr(half));
}
