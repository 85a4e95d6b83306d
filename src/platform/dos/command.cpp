// SystemTags: a command line split by AmigaDOS quoting, mapped to a host program and run without a shell.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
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

LONG spawnAndWait(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // Console text written before the command belongs before the command's own output.
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CommandState {
    CommandRunner runner;
    std::vector<std::string> recorded;
};

CommandState& commandState() {
    static CommandState state;
    return state;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equalsIgnoringCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; i < text.size() && word[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return i == text.size() && word[i] == '\0';
}

// wbrun takes one file; an unquoted name with blanks arrives in pieces and is joined again.
// A file on an unknown volume keeps its name for a runner to see, but cannot be started: the
// opener would take "Name:rest" for a web address.
std::vector<std::string> mapCommand(std::vector<std::string> argv, bool& runnable) {
    runnable = true;
    if (argv.empty() || !equalsIgnoringCase(argv[0], "wbrun")) return argv;
    std::vector<std::string> mapped{DESKTOP_OPENER};
    if (argv.size() > 1) {
        std::string file = argv[1];
        for (size_t i = 2; i < argv.size(); ++i) file += " " + argv[i];
        std::optional<std::string> host = dosResolveName(file.c_str());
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

void dosRecordCommands() {
    commandState().recorded.clear();
    commandState().runner = [](const std::string& line, const std::vector<std::string>&) -> LONG {
        commandState().recorded.push_back(line);
        return 0;
    };
}

const std::vector<std::string>& dosRecordedCommands() { return commandState().recorded; }

LONG SystemTags(CONST_STRPTR command, Tag firstTag) {
    if (command == nullptr) return -1;
    const std::string line = command;
    bool runnable = true;
    std::vector<std::string> argv = mapCommand(dosSplitCommandLine(line), runnable);
    if (argv.empty()) return -1;
    if (commandState().runner) return commandState().runner(line, argv);
    if (!runnable) return -1;
    return spawnAndWait(argv);
}
