// Starting and stopping nginx and python's http.server as child processes, and waiting until they answer.
#include "real_servers.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

unsigned short freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool answers(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

std::string findExecutable(const std::string& name) {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (size_t start = 0; start <= all.size();) {
            const size_t colon = all.find(':', start);
            directories.push_back(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    for (const char* system : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) directories.push_back(system);
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + name;
        if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

RealServer::~RealServer() {
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
}

RealServer::RealServer(RealServer&& other) noexcept
    : child(other.child), listenPort(other.listenPort), failure(std::move(other.failure)) {
    other.child = -1;
}

void RealServer::start(const char* const* argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int result = ::posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        child = -1;
        failure = std::string("cannot start ") + argv[0];
        return;
    }
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (answers(listenPort)) return;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            failure = std::string(argv[0]) + " exited at start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    failure = std::string(argv[0]) + " does not answer";
}

RealServer RealServer::nginx(const std::string& root, const std::string& workDirectory) {
    // The free port found may be taken by another test before the server binds it: try another.
    for (int attempt = 0;; ++attempt) {
        RealServer server = startNginx(root, workDirectory);
        if (server.failure.empty() || server.failure.find("exited") == std::string::npos || attempt == 4) return server;
    }
}

RealServer RealServer::python(const std::string& root) {
    for (int attempt = 0;; ++attempt) {
        RealServer server = startPython(root);
        if (server.failure.empty() || server.failure.find("exited") == std::string::npos || attempt == 4) return server;
    }
}

RealServer RealServer::startNginx(const std::string& root, const std::string& workDirectory) {
    RealServer server;
    const std::string program = findExecutable("nginx");
    if (program.empty()) {
        server.failure = "nginx is not installed (Debian package nginx)";
        return server;
    }
    server.listenPort = freeLoopbackPort();
    std::filesystem::create_directories(workDirectory + "/temp");
    const std::string port = std::to_string(server.listenPort);
    const std::string config = workDirectory + "/nginx.conf";
    std::ofstream(config) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                          << "pid " << workDirectory << "/nginx.pid;\n"
                          << "error_log " << workDirectory << "/error.log;\n"
                          << "events { worker_connections 256; }\n"
                          << "http {\n"
                          << "  access_log off;\n"
                          << "  client_body_temp_path " << workDirectory << "/temp/body;\n"
                          << "  proxy_temp_path " << workDirectory << "/temp/proxy;\n"
                          << "  fastcgi_temp_path " << workDirectory << "/temp/fastcgi;\n"
                          << "  uwsgi_temp_path " << workDirectory << "/temp/uwsgi;\n"
                          << "  scgi_temp_path " << workDirectory << "/temp/scgi;\n"
                          << "  default_type application/octet-stream;\n"
                          << "  keepalive_timeout 60s;\n"
                          << "  server {\n"
                          << "    listen 127.0.0.1:" << port << ";\n"
                          << "    root " << root << ";\n"
                          << "    location = /share/moved/relative.lha { return 301 /share/game/puzzle/x.lha; }\n"
                          << "    location = /share/moved/absolute.lha { return 302 http://127.0.0.1:" << port
                          << "/share/game/puzzle/x.lha; }\n"
                          << "    location /share/ssi/ { ssi on; ssi_types *; }\n"
                          << "  }\n"
                          << "}\n";
    const std::string prefix = workDirectory + "/";
    const char* argv[] = {program.c_str(), "-p", prefix.c_str(), "-c", config.c_str(), nullptr};
    server.start(argv);
    return server;
}

RealServer RealServer::startPython(const std::string& root) {
    RealServer server;
    const std::string program = findExecutable("python3");
    if (program.empty()) {
        server.failure = "python3 is not installed";
        return server;
    }
    server.listenPort = freeLoopbackPort();
    const std::string port = std::to_string(server.listenPort);
    const char* argv[] = {program.c_str(), "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                          root.c_str(), port.c_str(), nullptr};
    server.start(argv);
    return server;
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
        while (head.find("\r\n\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            head.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return head.substr(0, head.find("\r\n\r\n"));
}
