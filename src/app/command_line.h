// The program's command line: the window by default, or --version, --help, or --sync with its options.
#pragma once

#include <optional>
#include <string>

// What the command line asks the program to do.
enum class CommandMode { Window, Version, Help, Sync, Unusable };

// The options of --sync; unset texts leave the preferences' own values in force.
struct SyncOptions {
    bool downloadNew = false;
    bool deleteObsolete = false;
    bool dryRun = false;
    bool noTrash = false;                // --no-trash: obsolete files are deleted for good
    std::optional<long long> maxDelete;  // --max-delete N: the most archives a deletion may take
    std::optional<std::string> mirror;  // --mirror DIR, as given
    std::optional<std::string> server;  // --server URL, a valid repository server setting
    std::optional<std::string> rateLimit;  // --limit-rate RATE, a rate parseRate reads
    std::optional<std::string> connections;  // --connections N, a count parseConnectionCount reads
};

struct CommandLine {
    CommandMode mode = CommandMode::Window;
    SyncOptions sync;
    std::string problem;  // for Unusable: what is wrong, e.g. "unknown option '--frob'"
};

// Reads argv[1..argc-1]; argv[0] is the program's name and is not looked at.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The text --help prints, ending in a line feed.
const char* helpText();
// What an unusable command line prints on stderr: the problem, then the short usage.
std::string usageLines(const std::string& problem);

