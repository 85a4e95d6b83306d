// nginx and python's http.server as child processes, and a plain look at what a server answers.
#include "real_servers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Starts nginx or python's http.server on a free loopback port and reads the header block of an
// answer over a bare socket. Both factories give startOnFreePort a function that starts the server
// on the port it is handed, and wrap the resulting process in a RealServer. A server that could
// not be started still yields an object, whose error() holds the reason.
RealServer RealServer::nginx(const std::string& root, const std::string& workDirectory) {
    return RealServer(startOnFreePort([&](unsigned short port) {
        // The absolute redirect has to name the port, so the configuration can be written only
        // once the port is known, inside this function.
        const std::string origin = "http://127.0.0.1:" + std::to_string(port);
        return startNginx(workDirectory,
                          "  server {\n"
                          "    listen 127.0.0.1:" + std::to_string(port) + ";\n"
                          "    root " + root + ";\n"
                          "    location = /share/moved/relative.lha { return 301 /share/game/puzzle/x.lha; }\n"
                          "    location = /share/moved/absolute.lha { return 302 " + origin +
                              "/share/game/puzzle/x.lha; }\n"
                          "    location /share/ssi/ { ssi on; ssi_types *; }\n"
                          "  }\n",
                          port);
    }));
}

RealServer RealServer::python(const std::string& root) {
    const std::string program = findExecutable("python3");
    // Checked before a port is sought, so a missing interpreter is reported by name and not as a
    // failed start.
    if (program.empty()) return RealServer(ServerProcess::notStarted("python3 is not installed"));
    return RealServer(startOnFreePort([&](unsigned short port) {
        ServerProcess server;
        server.start({program, "-m", "http.server", "--bind", "127.0.0.1", "--directory", root, std::to_string(port)},
                     port);
        return server;
    }));
}

std::string rawResponseHead(unsigned short port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string head;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t got;
        // Searches all the text gathered so far, because the blank line may be split between two
        // reads. A close or an error ends the loop too.
        while (head.find("\r\n\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            head.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    // Drops body bytes that came with the last read. Without a blank line find gives npos and the
    // whole text is returned, which is empty when the connection failed.
    return head.substr(0, head.find("\r\n\r\n"));
}
