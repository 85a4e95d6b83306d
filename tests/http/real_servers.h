// Real HTTP servers on loopback ports for the integration tests and the benchmark: nginx and python's http.server.
#pragma once

#include <string>

#include "server_process.h"

// A child process serving root (a directory holding share/...) until it is destroyed.
class RealServer {
public:
    // nginx with keep-alive, "return 301" and "return 302" locations below /share/moved/, and
    // SSI on below /share/ssi/, which makes nginx send those files chunked. Empty error() when it runs.
    static RealServer nginx(const std::string& root, const std::string& workDirectory);
    // python3 -m http.server, which sends Content-Length and closes after each response.
    static RealServer python(const std::string& root);

    unsigned short port() const { return process.port(); }
    // Why the server is not running, or empty.
    const std::string& error() const { return process.error(); }

private:
    explicit RealServer(ServerProcess started) : process(std::move(started)) {}
    ServerProcess process;
};

// The header block a server sends for a plain GET of path, to see how it frames a body.
std::string rawResponseHead(unsigned short port, const std::string& path);
