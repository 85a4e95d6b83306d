// Real HTTP servers on loopback ports for the integration tests and the benchmark: nginx and python's http.server.
#pragma once

#include <string>
#include <sys/types.h>

// A child process serving root (a directory holding share/...) until it is destroyed.
class RealServer {
public:
    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;
    ~RealServer();

    // nginx with keep-alive, "return 301" and "return 302" locations below /share/moved/, and
    // SSI on below /share/ssi/, which makes nginx send those files chunked. Empty error() when it runs.
    static RealServer nginx(const std::string& root, const std::string& workDirectory);
    // python3 -m http.server, which sends Content-Length and closes after each response.
    static RealServer python(const std::string& root);

    RealServer(RealServer&& other) noexcept;
    unsigned short port() const { return listenPort; }
    // Why the server is not running, or empty.
    const std::string& error() const { return failure; }

private:
    RealServer() = default;
    static RealServer startNginx(const std::string& root, const std::string& workDirectory);
    static RealServer startPython(const std::string& root);
    void start(const char* const* argv);
    pid_t child = -1;
    unsigned short listenPort = 0;
    std::string failure;
};

// The header block a server sends for a plain GET of path, to see how it frames a body.
std::string rawResponseHead(unsigned short port, const std::string& path);

// The path of an executable found on PATH or in the system directories, or empty.
std::string findExecutable(const std::string& name);
