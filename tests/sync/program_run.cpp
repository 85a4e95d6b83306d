// The program run as a child process without any display, its output kept for the test to read.
#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program as a child process in a work directory of its own and collects its exit status,
// ending signal and output. The constructor prepares the environment and the output files,
// optionally opens a pseudo-terminal for stderr, then forks and executes. With a terminal, a
// thread drains it into terminalText until the child's side is gone. finish() waits for the child,
// joins that thread and reads the results, and the destructor kills a child that was not waited
// for.
extern char** environ;

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test's own environment, less whatever could give the program a display.
std::vector<std::string> programEnvironment(const std::string& workDirectory) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "HOME" ||
            name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME")
            continue;
        environment.push_back(text);
    }
    // The inherited values were dropped above, so each of these names occurs once in the
    // environment.
    environment.push_back("HOME=" + workDirectory + "/home");
    environment.push_back("XDG_CONFIG_HOME=" + workDirectory + "/config");
    environment.push_back("XDG_DATA_HOME=" + workDirectory + "/data");
    return environment;
}

// The pointers borrow the strings' own buffers, so texts must outlive them and stay unchanged.
// execve needs the closing null pointer.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& workDirectory,
                               bool errorToTerminal, unsigned short terminalColumns) {
    std::filesystem::create_directories(workDirectory + "/home");
    // Counted across the whole test process, so overlapping runs in one work directory write
    // run1.out and run2.out and not the same file.
    static int runNumber = 0;
    const std::string stem = workDirectory + "/run" + std::to_string(++runNumber);
    outFile = stem + ".out";
    errFile = stem + ".err";
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = programEnvironment(workDirectory);
    // Built before the fork, so the child need not allocate memory, which could hang if another
    // thread held the allocator's lock at that moment.
    std::vector<char*> argumentPointers = pointersTo(arguments);
    std::vector<char*> environmentPointers = pointersTo(environment);

    int terminalSide = -1;
    struct winsize size{};
    size.ws_row = 24;
    size.ws_col = terminalColumns;
    if (errorToTerminal && openpty(&terminal, &terminalSide, nullptr, nullptr, terminalColumns ? &size : nullptr) != 0)
        terminal = -1;
    toTerminal = terminal >= 0;
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, in which case no death signal would
        // come; a changed parent id shows that.
        if (::getppid() != parent || ::chdir(workDirectory.c_str()) != 0) ::_exit(127);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        if (terminalSide >= 0)
            ::dup2(terminalSide, 2);
        else
            ::dup2(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    // While the parent kept its copy of this side open, the reader would never see the terminal's
    // end and finish() would hang in join.
    if (terminalSide >= 0) ::close(terminalSide);
    if (terminal >= 0) {
        // Read as the text comes, so that a full terminal never holds the program up.
        terminalReader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(terminal, buffer, sizeof buffer);
                if (got > 0) terminalText.append(buffer, static_cast<std::size_t>(got));
                else if (got < 0 && errno == EINTR) continue;
                else break;
            }
        });
    }
}

RunningProgram::~RunningProgram() {
    if (child > 0) {
        ::kill(child, SIGKILL);
        finish();
    }
}

void RunningProgram::sendSignal(int signal) const {
    if (child > 0) ::kill(child, signal);
}

ProgramResult RunningProgram::finish() {
    ProgramResult result;
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared once waited for, since the system may give the process id to another process. It
    // also makes the destructor and sendSignal do nothing from here on.
    child = -1;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.endSignal = WTERMSIG(status);
    // The terminal reports its end (EIO) once the last program holding it has gone.
    if (terminalReader.joinable()) terminalReader.join();
    if (terminal >= 0) ::close(terminal);
    terminal = -1;
    result.out = readWhole(outFile);
    // terminalText has no lock; it may be read here because the reader thread was joined above.
    result.err = toTerminal ? terminalText : readWhole(errFile);
    return result;
}

ProgramResult runProgramToEnd(const std::vector<std::string>& argv, const std::string& workDirectory) {
    return RunningProgram(argv, workDirectory).finish();
}
