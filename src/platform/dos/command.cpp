// SystemTags: a command line split by AmigaDOS quoting, mapped to a host program and run without a
// shell, waited for or started asynchronously with its end announced by a signal.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_testing.h"

extern char** environ;

namespace {

// The program that opens a file with the desktop's default application.
constexpr const char* DESKTOP_OPENER = "xdg-open";

// Ended commands not yet read; more than this many unread ones means nobody reads them.
constexpr size_t MAXIMUM_UNREAD_ENDS = 64;

struct CommandEnds {
    std::mutex lock;  // the reapers run on threads of their own
    std::deque<CommandEnd> ended;
    ULONG signalMask = 0;
};

// Never destroyed: a reaper may still finish while the process exits.
CommandEnds& commandEnds() {
    static CommandEnds* ends = new CommandEnds;
    return *ends;
}

void announceEnd(const std::string& line, LONG returnCode, ULONG signalMask) {
    CommandEnds& ends = commandEnds();
    {
        std::lock_guard<std::mutex> hold(ends.lock);
        if (ends.ended.size() >= MAXIMUM_UNREAD_ENDS) ends.ended.pop_front();
        ends.ended.push_back(CommandEnd{line, returnCode});
    }
    Signal(signalMask);
}

// The child's pid, or none when it could not be started.
std::optional<pid_t> spawn(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // Console text written before the command belongs before the command's own output.
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) return std::nullopt;
    return child;
}

LONG waitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LONG spawnAndWait(const std::vector<std::string>& argv) {
    const std::optional<pid_t> child = spawn(argv);
    return child ? waitForExit(*child) : -1;
}

// The task goes on at once; a thread of its own waits for the child, reaps it and announces its end.
LONG spawnAsynchronously(const std::vector<std::string>& argv, const std::string& line) {
    const ULONG signalMask = CommandEndSignal();
    const std::optional<pid_t> child = spawn(argv);
    if (!child) return -1;
    std::thread([pid = *child, line, signalMask] { announceEnd(line, waitForExit(pid), signalMask); }).detach();
    return 0;
}

struct CommandState {
    CommandRunner runner;
    std::vector<std::string> recorded;
    LONG recordedReturnCode = 0;
};

CommandState& commandState() {
    static CommandState state;
    return state;
}

bool asksForAsynchronousRun(const TagItem* tags) {
    for (const TagItem* tag = tags; tag && tag->ti_Tag != TAG_DONE; ++tag)
        if (tag->ti_Tag == SYS_Asynch) return tag->ti_Data != 0;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equalsIgnoringCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; i < text.size() && word[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return i == text.size() && word[i] == '\0';
}

// A manual page's address, which the desktop's opener hands to its help viewer.
bool isManualPageAddress(const std::string& name) { return name.starts_with("man:") && name.find('/') == std::string::npos; }

// wbrun takes one file; an unquoted name with blanks arrives in pieces and is joined again.
// A file on an unknown volume keeps its name for a runner to see, but cannot be started: the
// opener would take "Name:rest" for a web address. A manual page is the one address it is given.
std::vector<std::string> mapCommand(std::vector<std::string> argv, bool& runnable) {
    runnable = true;
    if (argv.empty() || !equalsIgnoringCase(argv[0], "wbrun")) return argv;
    std::vector<std::string> mapped{DESKTOP_OPENER};
    if (argv.size() > 1) {
        std::string file = argv[1];
        for (size_t i = 2; i < argv.size(); ++i) file += " " + argv[i];
        std::optional<std::string> host = dosResolveName(file.c_str());
        if (!host && isManualPageAddress(file)) host = file;
        runnable = host.has_value();
        mapped.push_back(host ? *host : file);
    }
    return mapped;
}

}  // namespace

// Grammar: blanks separate arguments; an argument that begins with '"' runs to the next
// unescaped '"', and inside it *" is a quote, ** a star, *N a newline and *E an escape.
std::vector<std::string> dosSplitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t length = line.size();
    while (i < length) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::string argument;
        if (line[i] != '"') {
            while (i < length && !isBlank(line[i])) argument += line[i++];
            arguments.push_back(std::move(argument));
            continue;
        }
        ++i;
        while (i < length && line[i] != '"') {
            if (line[i] != '*' || i + 1 >= length) {
                argument += line[i++];
                continue;
            }
            char escaped = line[i + 1];
            switch (escaped) {
                case '"': argument += '"'; break;
                case '*': argument += '*'; break;
                case 'N':
                case 'n': argument += '\n'; break;
                case 'E':
                case 'e': argument += '\x1b'; break;
                default: argument += '*'; argument += escaped; break;
            }
            i += 2;
        }
        // The closing quote ends the argument; an unclosed one runs to the end of the line.
        if (i < length) ++i;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

void dosSetCommandRunner(CommandRunner runner) { commandState().runner = std::move(runner); }

void dosRecordCommands(LONG returnCode) {
    commandState().recorded.clear();
    commandState().recordedReturnCode = returnCode;
    commandState().runner = [](const std::string& line, const std::vector<std::string>&) -> LONG {
        commandState().recorded.push_back(line);
        return commandState().recordedReturnCode;
    };
}

const std::vector<std::string>& dosRecordedCommands() { return commandState().recorded; }

LONG SystemTagList(CONST_STRPTR command, const TagItem* tags) {
    if (command == nullptr) return -1;
    const std::string line = command;
    const std::vector<std::string> split = dosSplitCommandLine(line);
    if (split.empty()) return -1;
    const bool asynchronous = asksForAsynchronousRun(tags) || equalsIgnoringCase(split[0], "wbrun");
    bool runnable = true;
    const std::vector<std::string> argv = mapCommand(split, runnable);
    if (commandState().runner) {
        const LONG returnCode = commandState().runner(line, argv);
        if (!asynchronous) return returnCode;
        if (returnCode == -1) return -1;
        announceEnd(line, returnCode, CommandEndSignal());
        return 0;
    }
    if (!runnable) return -1;
    return asynchronous ? spawnAsynchronously(argv, line) : spawnAndWait(argv);
}

ULONG CommandEndSignal() {
    CommandEnds& ends = commandEnds();
    if (ends.signalMask == 0) {
        const BYTE bit = AllocSignal(-1);
        if (bit >= 0) ends.signalMask = 1u << bit;
    }
    return ends.signalMask;
}

BOOL ReadCommandEnd(struct CommandEnd* end) {
    CommandEnds& ends = commandEnds();
    std::lock_guard<std::mutex> hold(ends.lock);
    if (end == nullptr || ends.ended.empty()) return false;
    *end = std::move(ends.ended.front());
    ends.ended.pop_front();
    return true;
}
