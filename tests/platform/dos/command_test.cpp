// SystemTags: AmigaDOS quoting, the wbrun mapping, the recording runner, real programs, and
// asynchronous commands whose end is announced by a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"

namespace {

using Args = std::vector<std::string>;

// Forgets the ends and the signal earlier tests left, so each test sees only its own commands.
std::vector<CommandEnd> readAllEnds() {
    std::vector<CommandEnd> ends;
    // Each call hands out one waiting end and returns false once none is left, so the loop empties
    // the queue.
    for (CommandEnd end; ReadCommandEnd(&end);) ends.push_back(end);
    // Clears the bit as well as the queue: a signal left set would let a later Wait return before
    // the command it waits for has ended.
    SetSignal(0, CommandEndSignal());
    return ends;
}

// A quote groups only at the start of a word, and a star escapes only inside quotes. So "a"b gives
// a and b, because the closing quote ends the word, while mid"quote stays one word. Inside quotes,
// *N becomes a newline and *e or *E the escape character 0x1b, but an unknown pair such as *x is
// kept as written. An empty pair of quotes is one empty argument, whereas a blank line has no
// arguments.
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
    // Really run, false would return 1, so the 0 shows that nothing was started.
    EXPECT_EQ(SystemTags("false"), 0);
    EXPECT_EQ(dosRecordedCommands(), (Args{"wbrun /home/me/mirror/game/x.lha", "false"}));
    // Starting a new recording drops the lines of the one before.
    dosRecordCommands();
    EXPECT_TRUE(dosRecordedCommands().empty());
    // An empty runner ends the recording, so that later tests can run real programs.
    dosSetCommandRunner({});
}

// wbrun, in either letter case shown, becomes xdg-open with one argument, in which an assigned
// volume is replaced: Work:game/x.lha turns into /srv/work dir/game/x.lha. Unquoted spaces stay
// part of that path, and an unassigned volume such as Nowhere: is passed on unchanged. Other
// commands keep their separate arguments.
TEST(DosCommand, WbrunOpensTheHostPathWithTheDesktop) {
    readAllEnds();
    dosSetAssign("Work", "/srv/work dir");
    Args seen;
    // The runner holds a reference to the local variable seen, so it must be removed before this
    // test returns.
    dosSetCommandRunner([&seen](const std::string&, const Args& argv) -> LONG {
        seen = argv;
        // A 5 shows which way the result travels: SystemTags returns it directly for lha, but for
        // wbrun it returns 0 and the 5 arrives in the CommandEnd.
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
    CommandEnd end;
    for (const Case& c : cases) {
        // wbrun is the desktop launcher: it returns at once and its result comes as an end.
        const bool launcher = c.argv[0] == "xdg-open";
        EXPECT_EQ(SystemTags(c.line), launcher ? 0 : 5) << c.line;
        EXPECT_EQ(seen, c.argv) << c.line;
        // For lha this must be false, which also shows that the wbrun rows before it left no
        // second end behind.
        ASSERT_EQ(ReadCommandEnd(&end), launcher) << c.line;
        if (launcher) {
            EXPECT_EQ(end.returnCode, 5) << c.line;
        }
    }
    dosSetCommandRunner({});
    dosSetAssign("Work", "");
}

TEST(DosCommand, RecordedAsynchronousCommandsEndAtOnceWithTheReturnCodeTheTestChose) {
    readAllEnds();
    // The 4 is what each recorded command ends with. An asynchronous start still returns 0, and
    // the 4 shows up in its end.
    dosRecordCommands(4);
    EXPECT_EQ(SystemTags("wbrun /home/me/mirror/x.lha"), 0);
    EXPECT_EQ(SystemTags("lha x a.lha", SYS_Asynch, true, TAG_DONE), 0);
    EXPECT_EQ(SystemTags("lha l a.lha", SYS_Asynch, false, TAG_DONE), 4);
    EXPECT_EQ(dosRecordedCommands(), (Args{"wbrun /home/me/mirror/x.lha", "lha x a.lha", "lha l a.lha"}));
    // SetSignal(0, 0) changes no bit and returns the current ones, so the signal is looked at
    // without being cleared.
    EXPECT_EQ(SetSignal(0, 0) & CommandEndSignal(), CommandEndSignal());
    const std::vector<CommandEnd> ends = readAllEnds();
    // Three commands were recorded but only two have an end: the synchronous one already gave its
    // 4 as the return value.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].line, "wbrun /home/me/mirror/x.lha");
    EXPECT_EQ(ends[1].line, "lha x a.lha");
    EXPECT_EQ(ends[1].returnCode, 4);
    dosSetCommandRunner({});
}

TEST(DosCommand, AnAsynchronousCommandReturnsAtOnceAndItsEndIsSignalledAndReaped) {
    readAllEnds();
    TempTree tree;
    const std::string fifo = tree.path("gate");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // cp blocks on the FIFO until the test writes to it, so the command cannot end before then.
    const std::string line = "cp \"" + fifo + "\" \"" + tree.path("copy") + "\"";
    ASSERT_EQ(SystemTags(line.c_str(), SYS_Asynch, true, TAG_DONE), 0);
    CommandEnd end;
    // This has to come before the FIFO is written: no end yet, although SystemTags has returned,
    // shows that it did not wait for cp.
    EXPECT_FALSE(ReadCommandEnd(&end));
    // Opening the FIFO for writing waits until cp has it open for reading. The temporary stream
    // closes at the end of the statement, which gives cp its end of file.
    std::ofstream(fifo) << "x";
    EXPECT_EQ(Wait(CommandEndSignal()), CommandEndSignal());
    ASSERT_TRUE(ReadCommandEnd(&end));
    EXPECT_EQ(end.line, line);
    EXPECT_EQ(end.returnCode, 0);
    // The child is gone for good, not left as a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means that the process has no children left, whereas waitpid would have returned the
    // number of a zombie.
    EXPECT_EQ(errno, ECHILD);

    ASSERT_EQ(SystemTags("false", SYS_Asynch, true, TAG_DONE), 0);
    Wait(CommandEndSignal());
    ASSERT_TRUE(ReadCommandEnd(&end));
    EXPECT_EQ(end.returnCode, 1);
}

// A failed start is reported by the -1 alone and queues no end, so a caller that waited for the
// signal after it would wait in vain.
TEST(DosCommand, AnAsynchronousCommandThatCannotStartReportsItAndNeverEnds) {
    readAllEnds();
    EXPECT_EQ(SystemTags("no-such-program-of-ravelport", SYS_Asynch, true, TAG_DONE), -1);
    EXPECT_EQ(SystemTags("wbrun NoSuchVolumeOfRavelport:game/x.lha"), -1);
    CommandEnd end;
    EXPECT_FALSE(ReadCommandEnd(&end));
}

TEST(DosCommand, RunsProgramsFromPathWithoutAShell) {
    TempTree tree;
    const std::string marker = tree.path("it's \"here\"; rm -rf nothing");
    EXPECT_EQ(SystemTags(("touch " + tree.path("plain")).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(tree.path("plain")));
    // Names the same file as marker, with its quotes written as *" for the splitter. A shell would
    // cut the line at the semicolon, so finding marker on disk shows that the whole name arrived
    // as one argument.
    std::string quoted = "touch \"" + tree.path("it's *\"here*\"; rm -rf nothing") + "\"";
    EXPECT_EQ(SystemTags(quoted.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The exit status of a program comes back as it is, while -1 stands for a command that never
    // started, a blank or null line included.
    EXPECT_EQ(SystemTags("false"), 1);
    EXPECT_EQ(SystemTags("no-such-program-of-ravelport"), -1);
    EXPECT_EQ(SystemTags("wbrun NoSuchVolumeOfRavelport:game/x.lha"), -1);
    EXPECT_EQ(SystemTags("   "), -1);
    EXPECT_EQ(SystemTags(nullptr), -1);
}

}  // namespace
