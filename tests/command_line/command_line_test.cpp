// The command line read into what the program is to do: modes, sync options and refusals.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Hands argument lists to parseCommandLine and checks the mode, the problem text and the sync
// options it returns. A table of cases drives one parameterised test for the modes and refusals,
// while the tests after it look at option values, at what stays unset and at the usage text. Both
// routes put a program name in front, because reading starts at the second element of argv. The
// tests share no state, so their order doesn't matter.
CommandLine parse(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv = {"ravelportgui"};
    argv.insert(argv.end(), arguments);
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One row of the table: the arguments without the program name, and the mode and exact problem
// text expected. A usable line expects an empty problem.
struct ModeCase {
    std::vector<const char*> arguments;
    CommandMode mode;
    const char* problem;
};

// Names each case by its arguments in the test listing.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << "[";
    // Each argument brings its own leading space, so the row for --sync --version is listed as "[
    // --sync --version ]" and the row without arguments as "[ ]".
    for (const char* argument : c.arguments) *out << " " << argument;
    *out << " ]";
}

class CommandLineModes : public testing::TestWithParam<ModeCase> {};

// Mode and problem are both checked for every row, so a refusal with the right mode but different
// wording fails too.
TEST_P(CommandLineModes, ReadsTheModeAndTheProblem) {
    const ModeCase& c = GetParam();
    std::vector<const char*> argv = {"ravelportgui"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.problem, c.problem);
}

// The rows also fix which rule wins. An unknown option makes the line unusable even after --help,
// --help wins over an earlier --version, and --version wins over --sync. A lone "-" counts as an
// argument, while "-v" is an option, and "--frob=1" is reported without its value. A value is
// missing both at the end of the line and after a bare equals sign. Connections are refused just
// outside the range, at 0 and 17, and "+4" is refused although it is a number within it. Options
// that belong to --sync are refused without it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineModes,
    testing::Values(
        ModeCase{{}, CommandMode::Window, ""},
        ModeCase{{"--version"}, CommandMode::Version, ""},
        ModeCase{{"--help"}, CommandMode::Help, ""},
        ModeCase{{"--version", "--help"}, CommandMode::Help, ""},
        ModeCase{{"--sync", "--version"}, CommandMode::Version, ""},
        ModeCase{{"--sync"}, CommandMode::Sync, ""},
        ModeCase{{"--frob"}, CommandMode::Unusable, "unknown option '--frob'"},
        ModeCase{{"--help", "--frob"}, CommandMode::Unusable, "unknown option '--frob'"},
        ModeCase{{"--frob=1"}, CommandMode::Unusable, "unknown option '--frob'"},
        ModeCase{{"-v"}, CommandMode::Unusable, "unknown option '-v'"},
        ModeCase{{"file.lha"}, CommandMode::Unusable, "unexpected argument 'file.lha'"},
        ModeCase{{"-"}, CommandMode::Unusable, "unexpected argument '-'"},
        ModeCase{{"--sync=yes"}, CommandMode::Unusable, "option '--sync' takes no value"},
        ModeCase{{"--sync", "--mirror"}, CommandMode::Unusable, "option '--mirror' needs a DIR"},
        ModeCase{{"--sync", "--mirror="}, CommandMode::Unusable, "option '--mirror' needs a DIR"},
        ModeCase{{"--sync", "--server"}, CommandMode::Unusable, "option '--server' needs a URL"},
        ModeCase{{"--sync", "--server", ":80"}, CommandMode::Unusable,
                 "not a repository server: ':80': the server names no host"},
        ModeCase{{"--sync", "--server=host:99999"}, CommandMode::Unusable,
                 "not a repository server: 'host:99999': the server's port must be a number from 1 to 65535"},
        ModeCase{{"--sync", "--server=https://127.0.0.1:8443/share"}, CommandMode::Unusable,
                 "not a repository server: 'https://127.0.0.1:8443/share': the server names a path; give only the "
                 "host and its port"},
        ModeCase{{"--sync", "--server=ftp://127.0.0.1"}, CommandMode::Unusable,
                 "not a repository server: 'ftp://127.0.0.1': the server must begin with https://, http:// or the "
                 "host name"},
        ModeCase{{"--sync", "--max-delete"}, CommandMode::Unusable, "option '--max-delete' needs a N"},
        ModeCase{{"--sync", "--max-delete=-1"}, CommandMode::Unusable,
                 "option '--max-delete' needs a number of archives, not '-1'"},
        ModeCase{{"--sync", "--max-delete", "ten"}, CommandMode::Unusable,
                 "option '--max-delete' needs a number of archives, not 'ten'"},
        ModeCase{{"--sync", "--max-delete", "99999999999"}, CommandMode::Unusable,
                 "option '--max-delete' needs a number of archives, not '99999999999'"},
        ModeCase{{"--sync", "--connections", "0"}, CommandMode::Unusable,
                 "not a count of connections: '0': give 1 to 16"},
        ModeCase{{"--sync", "--connections=17"}, CommandMode::Unusable,
                 "not a count of connections: '17': give 1 to 16"},
        ModeCase{{"--sync", "--connections", "+4"}, CommandMode::Unusable,
                 "not a count of connections: '+4': give 1 to 16"},
        ModeCase{{"--connections", "4"}, CommandMode::Unusable, "option '--connections' works only with --sync"},
        ModeCase{{"--no-trash"}, CommandMode::Unusable, "option '--no-trash' works only with --sync"},
        ModeCase{{"--download-new"}, CommandMode::Unusable, "option '--download-new' works only with --sync"},
        ModeCase{{"--mirror", "/m/", "--dry-run"}, CommandMode::Unusable,
                 "option '--mirror' works only with --sync"}));

TEST(CommandLine, SyncTakesEveryOptionInEitherSpelling) {
    // --sync stands in the middle on purpose: options before it are accepted, so whether it is
    // present can be judged only after the whole line has been read. Values are given both as a
    // separate argument and after an equals sign.
    const CommandLine line = parse({"--download-new", "--mirror", "/home/me/mirror", "--sync", "--dry-run",
                                    "--server=127.0.0.1:8408", "--delete-obsolete"});
    ASSERT_EQ(line.mode, CommandMode::Sync);
    EXPECT_TRUE(line.sync.downloadNew);
    EXPECT_TRUE(line.sync.deleteObsolete);
    EXPECT_TRUE(line.sync.dryRun);
    EXPECT_EQ(line.sync.mirror, "/home/me/mirror");
    EXPECT_EQ(line.sync.server, "127.0.0.1:8408");
    // The server is kept as typed, with its scheme and final slash; checking it doesn't rewrite
    // it.
    EXPECT_EQ(parse({"--sync", "--server", "https://127.0.0.1:8443/"}).sync.server, "https://127.0.0.1:8443/");
    const CommandLine deletion = parse({"--sync", "--delete-obsolete", "--no-trash", "--max-delete", "60"});
    EXPECT_TRUE(deletion.sync.noTrash);
    EXPECT_EQ(deletion.sync.maxDelete, 60);
    // Zero is an accepted limit, unlike for --connections, where the lowest is 1.
    EXPECT_EQ(parse({"--sync", "--max-delete=0"}).sync.maxDelete, 0);
    // The two ends of the accepted range, 1 and 16, next to the refused 0 and 17 in the table. The
    // count is kept as text, not as a number.
    EXPECT_EQ(parse({"--sync", "--connections", "1"}).sync.connections, "1");
    EXPECT_EQ(parse({"--sync", "--connections=16"}).sync.connections, "16");
}

TEST(CommandLine, SyncAloneLeavesThePreferencesInForce) {
    const CommandLine line = parse({"--sync"});
    EXPECT_FALSE(line.sync.downloadNew);
    EXPECT_FALSE(line.sync.deleteObsolete);
    EXPECT_FALSE(line.sync.dryRun);
    // Mirror, server and connections can be tested for being set at all, so an option that was not
    // given stays distinct from one that was, and the preference can apply.
    EXPECT_FALSE(line.sync.mirror);
    EXPECT_FALSE(line.sync.server);
    EXPECT_FALSE(line.sync.noTrash);
    EXPECT_FALSE(line.sync.maxDelete);
    EXPECT_FALSE(line.sync.connections);
}

TEST(CommandLine, AValueMayLookLikeAnOptionAndTheLastOneCounts) {
    // The first --mirror takes the next argument whatever it looks like, so "--dry-run" becomes a
    // directory name and dryRun stays false. Then --mirror=/second/ replaces that value. Without
    // this rule the line would be refused for a missing DIR or would switch on a dry run.
    const CommandLine line = parse({"--sync", "--mirror", "--dry-run", "--mirror=/second/"});
    ASSERT_EQ(line.mode, CommandMode::Sync);
    EXPECT_FALSE(line.sync.dryRun);
    EXPECT_EQ(line.sync.mirror, "/second/");
}

TEST(CommandLine, UsageNamesTheProblemThenEveryOption) {
    const std::string usage = usageLines("unknown option '--frob'");
    // Only the text up to the first line break is compared, so the problem must stand alone on the
    // first line, after the program's name.
    EXPECT_EQ(usage.substr(0, usage.find('\n')), "ravelportgui: unknown option '--frob'");
    // The same list is searched for in the usage and in the help text, so a new option has to be
    // added to both. The value names are part of the search: "--max-delete N" must appear with
    // exactly one space and that letter.
    for (const char* option : {"--sync", "--download-new", "--delete-obsolete", "--no-trash", "--max-delete N",
                               "--mirror DIR", "--server URL", "--connections N", "--dry-run", "--version", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        EXPECT_NE(std::string(helpText()).find(option), std::string::npos) << option;
    }
}

}  // namespace
