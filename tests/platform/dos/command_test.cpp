// SystemTags: AmigaDOS quoting, the wbrun mapping, the recording runner and real programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

using Args = std::vector<std::string>;

TEST(DosCommand, SplitsByAmigaDosQuoting) {
    struct Case {
        const char* line;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"wbrun Work:x.lha", {"wbrun", "Work:x.lha"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"a \"with space\" b", {"a", "with space", "b"}},
        {"\"say *\"hi*\"\"", {"say \"hi\""}},
        {"\"star ** and *N line\"", {"star * and \n line"}},
        {"\"esc *e *E end\"", {"esc \x1b \x1b end"}},
        {"\"other *x kept\"", {"other *x kept"}},
        {"lone*star **", {"lone*star", "**"}},
        {"\"\"", {""}},
        {"\"unclosed to the end", {"unclosed to the end"}},
        {"\"a\"b", {"a", "b"}},
        {"mid\"quote", {"mid\"quote"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dosSplitCommandLine(c.line), c.expected) << c.line;
}

TEST(DosCommand, RecordingRunnerKeepsTheWholeLineAndRunsNothing) {
    dosRecordCommands();
    EXPECT_EQ(SystemTags("wbrun /home/me/mirror/game/x.lha"), 0);
    EXPECT_EQ(SystemTags("false"), 0);
    EXPECT_EQ(dosRecordedCommands(), (Args{"wbrun /home/me/mirror/game/x.lha", "false"}));
    dosRecordCommands();
    EXPECT_TRUE(dosRecordedCommands().empty());
    dosSetCommandRunner({});
}

TEST(DosCommand, WbrunOpensTheHostPathWithTheDesktop) {
    dosSetAssign("Work", "/srv/work dir");
    Args seen;
    dosSetCommandRunner([&seen](const std::string&, const Args& argv) -> LONG {
        seen = argv;
        return 5;
    });
    struct Case {
        const char* line;
        Args argv;
    } cases[] = {
        {"wbrun Work:game/x.lha", {"xdg-open", "/srv/work dir/game/x.lha"}},
        {"WBRun \"Work:my dir/x y.lha\"", {"xdg-open", "/srv/work dir/my dir/x y.lha"}},
        {"wbrun \"Work:it*\"s here/x.lha\"", {"xdg-open", "/srv/work dir/it\"s here/x.lha"}},
        {"wbrun /home/me/my mirror/x.lha", {"xdg-open", "/home/me/my mirror/x.lha"}},
        {"lha x \"a b.lha\"", {"lha", "x", "a b.lha"}},
        {"wbrun Nowhere:x.lha", {"xdg-open", "Nowhere:x.lha"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemTags(c.line), 5) << c.line;
        EXPECT_EQ(seen, c.argv) << c.line;
    }
    dosSetCommandRunner({});
    dosSetAssign("Work", "");
}

TEST(DosCommand, RunsProgramsFromPathWithoutAShell) {
    TempTree tree;
    const std::string marker = tree.path("it's \"here\"; rm -rf nothing");
    EXPECT_EQ(SystemTags(("touch " + tree.path("plain")).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(tree.path("plain")));
    std::string quoted = "touch \"" + tree.path("it's *\"here*\"; rm -rf nothing") + "\"";
    EXPECT_EQ(SystemTags(quoted.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(SystemTags("false"), 1);
    EXPECT_EQ(SystemTags("no-such-program-of-ravelport"), -1);
    EXPECT_EQ(SystemTags("wbrun NoSuchVolumeOfRavelport:game/x.lha"), -1);
    EXPECT_EQ(SystemTags("   "), -1);
    EXPECT_EQ(SystemTags(nullptr), -1);
}

}  // namespace
