// The program's command line: the window by default, or --version, --help, or --sync with its options.
#include "app/command_line.h"

#include <string_view>

#include "http/multiplexed_batch.h"
#include "http/rate_limit.h"
#include "http/repository_server.h"

namespace {

// An option with a null valueName needs its case in takeFlag, whose default ignores other ids
// silently; one with a value needs its own branch in takeValue ahead of the server handling there,
// which takes whatever id is left.
enum class OptionId {
    Version, Help, Sync, DownloadNew, DeleteObsolete, NoTrash, MaxDelete, DryRun, Mirror, Server, LimitRate, Connections
};

struct OptionSpec {
    std::string_view name;
    OptionId id;
    const char* valueName;  // null for an option that takes no value
    // Makes the option unusable without --sync. conclude checks this after the whole line is read,
    // so --sync may also come last.
    bool syncOnly;
};

constexpr OptionSpec OPTIONS[] = {
    {"--version", OptionId::Version, nullptr, false},
    {"--help", OptionId::Help, nullptr, false},
    {"--sync", OptionId::Sync, nullptr, false},
    {"--download-new", OptionId::DownloadNew, nullptr, true},
    {"--delete-obsolete", OptionId::DeleteObsolete, nullptr, true},
    {"--no-trash", OptionId::NoTrash, nullptr, true},
    {"--max-delete", OptionId::MaxDelete, "N", true},
    {"--dry-run", OptionId::DryRun, nullptr, true},
    {"--mirror", OptionId::Mirror, "DIR", true},
    {"--server", OptionId::Server, "URL", true},
    {"--limit-rate", OptionId::LimitRate, "RATE", true},
    {"--connections", OptionId::Connections, "N", true},
};

constexpr char SHORT_USAGE[] =
    "Usage: ravelportgui [--sync [--download-new] [--delete-obsolete [--no-trash] [--max-delete N]] [--mirror DIR]\n"
    "                    [--server URL] [--limit-rate RATE] [--connections N] [--dry-run]]\n"
    "       ravelportgui --version | --help\n";

// The connection range 1 to 16 is plain text here, while takeValue builds its refusal from
// MAX_BATCH_CONNECTIONS, so a change of that constant has to be carried into this text by hand.
constexpr char HELP_TEXT[] =
    "Usage: ravelportgui [OPTION]...\n"
    "Keeps a local mirror of a software repository. Without options it opens its window.\n"
    "\n"
    "  --sync             refresh the mirror without windows, then download every Changed archive\n"
    "  --download-new     with --sync: download every New archive too\n"
    "  --delete-obsolete  with --sync: move the files the index no longer lists to the trash;\n"
    "                     nothing is deleted when that would take more than half of the\n"
    "                     mirror's archives, which looks like a bad index\n"
    "  --no-trash         with --delete-obsolete: delete the files for good instead\n"
    "  --max-delete N     with --delete-obsolete: allow a deletion of up to N archives, whatever\n"
    "                     share of the mirror that is; more than N deletes nothing\n"
    "  --mirror DIR       with --sync: the mirror directory, instead of the preferences' one\n"
    "  --server URL       with --sync: the repository server, instead of the preferences' one:\n"
    "                     https://host[:port] (443 by default), http://host[:port] or host[:port]\n"
    "                     (80 by default)\n"
    "  --limit-rate RATE  with --sync: download at most RATE bytes a second on average, K, M or G\n"
    "                     for 1024s (500K), instead of the preferences' RAVELPORTLIMIT\n"
    "  --connections N    with --sync: keep N connections to the server busy at once, 1 to 16\n"
    "                     (4 by default), instead of the preferences' RAVELPORTCONNECTIONS\n"
    "  --dry-run          with --sync: print what would be done, and change nothing\n"
    "  --version          print the version and exit\n"
    "  --help             print this help and exit\n"
    "\n"
    "--sync prints one line for each file it downloads, deletes or fails on, then a summary.\n"
    "Exit status: 0 when everything succeeded, 1 when some transfers failed or were stopped,\n"
    "2 when the mirror could not be compared with the index, another RavelportGUI was changing\n"
    "the mirror (one program at a time changes a mirror), --delete-obsolete refused (too large a\n"
    "share of the mirror, or no trash for it), or the command line is wrong.\n";

// Names match whole and case-sensitively, so an abbreviation such as --dry finds nothing. The
// pointer leads into the constant table and stays valid for firstSyncOnly_.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& option : OPTIONS)
        if (option.name == name) return &option;
    return nullptr;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The line is read left to right; the first problem ends the reading.
class Reader {
public:
    Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    CommandLine read() {
        // The problem test ends the loop after the first bad argument, so later ones cannot
        // overwrite its message. index_ is a member because readArgument moves it on when an
        // option's value is the next argument.
        for (index_ = 1; index_ < argc_ && line_.problem.empty(); ++index_) readArgument(argv_[index_]);
        return conclude();
    }

private:
    void readArgument(std::string_view argument) {
        if (argument.substr(0, 2) != "--") {
            // A lone '-' or an empty argument is called unexpected, while '-v' is called an
            // unknown option.
            line_.problem = (argument.size() > 1 && argument[0] == '-' ? "unknown option " : "unexpected argument ") +
                            quoted(argument);
            return;
        }
        const size_t equals = argument.find('=');
        // Without '=' the find gives npos and substr takes the whole argument. With several, the
        // first one splits, so '--mirror=a=b' has the value 'a=b'.
        const std::string_view name = argument.substr(0, equals);
        const OptionSpec* option = findOption(name);
        if (!option) {
            line_.problem = "unknown option " + quoted(name);
            return;
        }
        // Tells no value from an empty one: '--sync=' holds an empty value and is refused, while
        // '--sync' holds none and is taken as a flag.
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos) value = argument.substr(equals + 1);
        if (!option->valueName) {
            if (value) line_.problem = "option " + quoted(name) + " takes no value";
            else takeFlag(*option);
            return;
        }
        // Takes the next argument whatever it looks like, so '--mirror --dry-run' makes
        // '--dry-run' the directory and does not set the flag. Moving index_ keeps read from
        // reading it again as an option.
        if (!value && index_ + 1 < argc_) value = argv_[++index_];
        if (!value || value->empty()) {
            line_.problem = "option " + quoted(name) + " needs a " + option->valueName;
            return;
        }
        takeValue(*option, *value);
    }

    void takeFlag(const OptionSpec& option) {
        // Keeps just the first such option, for conclude to name: '--dry-run --no-trash' without
        // --sync complains of --dry-run.
        if (option.syncOnly && !firstSyncOnly_) firstSyncOnly_ = &option;
        switch (option.id) {
        case OptionId::Version: version_ = true; break;
        case OptionId::Help: help_ = true; break;
        case OptionId::Sync: sync_ = true; break;
        case OptionId::DownloadNew: line_.sync.downloadNew = true; break;
        case OptionId::DeleteObsolete: line_.sync.deleteObsolete = true; break;
        case OptionId::NoTrash: line_.sync.noTrash = true; break;
        case OptionId::DryRun: line_.sync.dryRun = true; break;
        default: break;
        }
    }

    // Checks the value before storing it, except a mirror path, which is taken as given. A
    // repeated option overwrites the earlier value, so the last one holds, yet a bad earlier one
    // has already ended the reading.
    void takeValue(const OptionSpec& option, std::string_view value) {
        if (option.syncOnly && !firstSyncOnly_) firstSyncOnly_ = &option;
        if (option.id == OptionId::Mirror) {
            line_.sync.mirror = std::string(value);
            return;
        }
        if (option.id == OptionId::LimitRate) {
            // The result of parseRate serves only as the test; the text itself goes into the
            // options, as with the connection count below.
            if (!parseRate(value))
                line_.problem = "not a rate: " + quoted(value) + ": give bytes a second, with K, M or G for 1024s";
            else
                line_.sync.rateLimit = std::string(value);
            return;
        }
        if (option.id == OptionId::Connections) {
            if (!parseConnectionCount(value))
                line_.problem = "not a count of connections: " + quoted(value) + ": give 1 to " +
                                std::to_string(MAX_BATCH_CONNECTIONS);
            else
                line_.sync.connections = std::string(value);
            return;
        }
        if (option.id == OptionId::MaxDelete) {
            takeCount(option, value);
            return;
        }
        // Only --server gets this far. An empty reason means the setting is usable.
        if (std::string reason = serverSettingRefusal(value); !reason.empty()) {
            // Lowers the first letter, since the reason continues a sentence after a colon. The
            // sum is right only for an ASCII capital, so the reason has to begin with one; the
            // branch guarantees it is not empty.
            reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
            line_.problem = "not a repository server: " + quoted(value) + ": " + reason;
            return;
        }
        line_.sync.server = std::string(value);
    }

    // A count of archives: decimal digits only, at most a billion.
    void takeCount(const OptionSpec& option, std::string_view value) {
        long long count = 0;
        const bool digits = value.size() <= 10 && value.find_first_not_of("0123456789") == std::string_view::npos;
        for (const char c : value) count = count * 10 + (c - '0');
        if (!digits || count > 1'000'000'000) {
            line_.problem = "option " + quoted(option.name) + " needs a number of archives, not " + quoted(value);
            return;
        }
        line_.sync.maxDelete = count;
    }

    // The order of the tests is the precedence: a problem outranks everything, then help, then
    // version. So '--help --dry-run' shows the help though --sync is absent, while '--help --frob'
    // is unusable.
    CommandLine conclude() {
        if (!line_.problem.empty()) line_.mode = CommandMode::Unusable;
        else if (help_) line_.mode = CommandMode::Help;
        else if (version_) line_.mode = CommandMode::Version;
        else if (firstSyncOnly_ && !sync_) {
            line_.mode = CommandMode::Unusable;
            line_.problem = "option " + quoted(firstSyncOnly_->name) + " works only with --sync";
        } else if (sync_) line_.mode = CommandMode::Sync;
        // With no arguments none of the branches applies, and mode keeps its default, Window.
        return line_;
    }

    int argc_;
    const char* const* argv_;
    int index_ = 1;
    CommandLine line_;
    bool version_ = false;
    bool help_ = false;
    bool sync_ = false;
    // Null until an option that needs --sync is seen; points into OPTIONS.
    const OptionSpec* firstSyncOnly_ = nullptr;
};

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) { return Reader(argc, argv).read(); }

const char* helpText() { return HELP_TEXT; }

// Adds the program's name and the line feed itself, so problem texts carry neither; SHORT_USAGE
// ends in its own line feed.
std::string usageLines(const std::string& problem) { return "ravelportgui: " + problem + "\n" + SHORT_USAGE; }
