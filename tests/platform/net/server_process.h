// Server programs run as child processes on loopback ports for the tests and benchmarks, nginx among them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// The path of an executable found on PATH or in the system directories, or empty.
std::string findExecutable(const std::string& name);
// A loopback port that was free a moment ago (another process may take it before it is bound).
unsigned short freeLoopbackPort();
// Runs a program to its end with its output discarded; true when it exited with 0.
bool runProgram(const std::vector<std::string>& argv);

// A child process that serves on 127.0.0.1 until it is destroyed (SIGTERM, then reaped).
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&& other) noexcept;
    ~ServerProcess();
    // A server that never ran, for the reason given.
    static ServerProcess notStarted(const std::string& why);

    // Starts argv[0] and waits until it listens on 127.0.0.1:port; error() says why not.
    void start(const std::vector<std::string>& argv, unsigned short port);
    unsigned short port() const { return listenPort; }
    // Why the server is not running, or empty.
    const std::string& error() const { return failure; }
    // True when the failure was the program exiting at start, as when its port was taken meanwhile.
    bool exitedAtStart() const { return exited; }

private:
    void stop();
    pid_t child = -1;
    unsigned short listenPort = 0;
    std::string failure;
    bool exited = false;
};

// nginx in the foreground, one process, everything it writes kept in workDirectory; httpBlock
// goes inside "http { }" after the settings every test server shares (no access log, keep-alive,
// application/octet-stream). Listens where httpBlock says; waitPort is the one waited for.
ServerProcess startNginx(const std::string& workDirectory, const std::string& httpBlock, unsigned short waitPort);

// startAt(port) for a free loopback port, again with another when the server exited at start
// (its port was taken meanwhile), at most five times.
ServerProcess startOnFreePort(const std::function<ServerProcess(unsigned short port)>& startAt);
