// Starting, waiting for and stopping child servers; the nginx configuration every test server shares.
#include "server_process.h"

#include "socket_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs programs as child processes and decides when a server is ready by looking in /proc instead
// of connecting to it. start forks through spawnQuietly, then polls listensOn until the child
// itself owns the listening socket, the child exits or the tries run out. The outcome is kept in
// the ServerProcess, whose child id is positive only while there is a process left to stop and
// reap. startOnFreePort uses the recorded early exit to decide whether another port is worth
// trying.
extern char** environ;

namespace {

// A server has this long to listen (400 tries 25 ms apart): nginx and python start within a second.
constexpr int startAttempts = 400;
constexpr auto startPause = std::chrono::milliseconds(25);

// The inode of the socket listening on 127.0.0.1:port (or on every address), or 0.
unsigned long listeningInode(unsigned short port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    char wanted[2][16];
    std::snprintf(wanted[0], sizeof wanted[0], "0100007F:%04X", port);
    std::snprintf(wanted[1], sizeof wanted[1], "00000000:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, owner, timeouts;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner >> timeouts >> inode;
        // State 0A is a listening socket; connections that use the same local port have other
        // states and are passed over.
        if (state == "0A" && (local == wanted[0] || local == wanted[1])) return inode;
    }
    return 0;
}

// True when child itself holds the socket listening on port: another program that happens to
// listen there (the port was taken between finding it free and the child binding it) does not count.
bool listensOn(pid_t child, unsigned short port) {
    const unsigned long inode = listeningInode(port);
    if (inode == 0) return false;
    // Links in a process's fd directory name a socket by its inode in this form, which ties the
    // table entry to the child.
    const std::string socketName = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    // With the error code, a child that has already gone gives an empty listing instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string() == socketName) return true;
    }
    return false;
}

// Starts argv with its output discarded; the child's id, or -1. The child is ended when the
// process that started it dies, so a test that crashes leaves no server behind.
pid_t spawnQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    // The pointers refer to the caller's strings. The array is built before the fork, so the child
    // need not allocate memory before execve.
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    // The parent returns here, with the child's id or with -1 when the fork failed.
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, its death signal will never come. The changed
    // parent id reveals this, and the child ends itself.
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDWR);
    for (int stream = 0; stream <= 2; ++stream) ::dup2(devNull, stream);
    ::execve(arguments[0], arguments.data(), environ);
    ::_exit(127);
}

}  // namespace

std::string findExecutable(const std::string& name) {
    std::vector<std::string> directories;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        // The comparison includes all.size() so that an empty PATH or a trailing colon ends the
        // loop normally. The empty entries this yields are skipped below.
        for (size_t start = 0; start <= all.size();) {
            const size_t colon = all.find(':', start);
            directories.push_back(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // These come last, so PATH takes precedence; the sbin directories are often absent from an
    // ordinary user's PATH.
    for (const char* system : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) directories.push_back(system);
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + name;
        if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

unsigned short freeLoopbackPort() {
    unsigned short port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

bool runProgram(const std::vector<std::string>& argv) {
    const pid_t child = spawnQuietly(argv);
    if (child < 0) return false;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : child(other.child), listenPort(other.listenPort), failure(std::move(other.failure)), exited(other.exited) {
    // The moved-from object must forget the child, or its destructor would stop the server that
    // now belongs to this one.
    other.child = -1;
}

ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
    if (this != &other) {
        // The server held so far is ended first, since its id is about to be overwritten.
        stop();
        child = other.child;
        listenPort = other.listenPort;
        failure = std::move(other.failure);
        exited = other.exited;
        other.child = -1;
    }
    return *this;
}

ServerProcess::~ServerProcess() { stop(); }

ServerProcess ServerProcess::notStarted(const std::string& why) {
    ServerProcess server;
    server.failure = why;
    return server;
}

void ServerProcess::stop() {
    // The guard matters beyond saving work: kill with 0 or -1 would signal a whole group of
    // processes instead of one child.
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    child = -1;
}

void ServerProcess::start(const std::vector<std::string>& argv, unsigned short port) {
    stop();
    listenPort = port;
    failure.clear();
    exited = false;
    child = spawnQuietly(argv);
    if (child < 0) {
        failure = "cannot start " + argv[0];
        return;
    }
    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        if (listensOn(child, listenPort)) return;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // waitpid has reaped the child, so its id may be reused by the system and must not be
            // signalled by stop later.
            child = -1;
            exited = true;
            failure = argv[0] + " exited at start";
            return;
        }
        std::this_thread::sleep_for(startPause);
    }
    // The child still runs and keeps its id, so stop can end it. exited stays false, and
    // startOnFreePort does not retry.
    failure = argv[0] + " does not answer";
}

ServerProcess startNginx(const std::string& workDirectory, const std::string& httpBlock, unsigned short waitPort) {
    const std::string program = findExecutable("nginx");
    if (program.empty()) {
        return ServerProcess::notStarted("nginx is not installed (Debian package nginx)");
    }
    std::filesystem::create_directories(workDirectory + "/temp");
    const std::string config = workDirectory + "/nginx.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is on disk
    // before nginx starts.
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
                          << httpBlock << "}\n";
    ServerProcess server;
    server.start({program, "-p", workDirectory + "/", "-c", config}, waitPort);
    return server;
}

ServerProcess startOnFreePort(const std::function<ServerProcess(unsigned short port)>& startAt) {
    for (int attempt = 1;; ++attempt) {
        ServerProcess server = startAt(freeLoopbackPort());
        // Success and a timeout both return at once; only an early exit leads to another port.
        if (!server.exitedAtStart() || attempt == 5) return server;
    }
}
