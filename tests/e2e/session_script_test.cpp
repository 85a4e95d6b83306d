// Tests of the session script parser and of reading the entry list by path.
#include <gtest/gtest.h>

#include "session_rows.h"
#include "session_script.h"

namespace {

// Checks the script parser on whole scripts and the row functions on a small hand-made tree. This
// fixed lookup knows two variables, so any other name acts as undefined. parseOk feeds scripts
// that must parse and returns their commands, which the tests address by index; comment lines,
// blank lines and the lines of a rows block do not count there. The mistakes test calls the parser
// directly to see the error, and the row tests share the tree built by treeRows.
std::optional<std::string> testVariables(const std::string& name) {
    if (name == "PORT")
        return "8123";
    if (name == "SESSION_TMP")
        return "/tmp/s";
    return std::nullopt;
}

std::vector<SessionCommand> parseOk(std::string_view script) {
    std::vector<SessionCommand> commands;
    ScriptError error;
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
    // commands read so far are returned, and the size checks in the tests guard the indexing.
    EXPECT_TRUE(parseSessionScript(script, testVariables, commands, error))
        << "line " << error.line << ": " << error.message;
    return commands;
}

// One script with many verbs: its 21 lines give 19 commands, because the comment and the empty
// line produce none.
TEST(SessionScript, ReadsEachCommandWithItsArguments) {
    const auto commands = parseOk(
        "# a first run\n"
        "server 127.0.0.1:${PORT}\n"
        "\n"
        "today 11047\r\n"
        "start\n"
        "requester OK\n"
        "choose-dir ${SESSION_TMP}/mirror\n"
        "choose-dir\n"
        "press search Search\n"
        "press Download Changed\n"
        "press main\n"
        "stop-after 1000000\n"
        "expect status Equal: 0, Obsolete: 0, New: 39, Changed: 0\n"
        "expect file game/puzzle/Foo.lha 1234\n"
        "expect file game/puzzle/Gone.lha absent\n"
        "expect console Could not connect\\n\n"
        "expect row game/puzzle/Foo.lha equal\n"
        "expect window main never\n"
        "type #?foo\n"
        "expect console\n"
        "screenshot prefs shots/prefs.png\n");
    // Must be an ASSERT: with fewer commands the indexing below would run past the vector.
    ASSERT_EQ(commands.size(), 19u);
    EXPECT_EQ(commands[0].verb, SessionVerb::Server);
    EXPECT_EQ(commands[0].text, "127.0.0.1:8123");
    EXPECT_EQ(commands[0].line, 2);
    // This line ends in CR LF, so the number is read just when the carriage return has been
    // dropped.
    EXPECT_EQ(commands[1].number, 11047);
    EXPECT_EQ(commands[4].text, "/tmp/s/mirror");
    EXPECT_EQ(commands[5].verb, SessionVerb::ChooseDir);
    EXPECT_EQ(commands[5].text, "");
    EXPECT_EQ(commands[6].window, "search");
    EXPECT_EQ(commands[6].text, "Search");
    // "Download" is no window name, so both words stay in the label.
    EXPECT_EQ(commands[7].window, "");
    EXPECT_EQ(commands[7].text, "Download Changed");
    // A window name alone is a label.
    EXPECT_EQ(commands[8].window, "");
    EXPECT_EQ(commands[8].text, "main");
    EXPECT_EQ(commands[9].number, 1000000);
    EXPECT_EQ(commands[10].text, "Equal: 0, Obsolete: 0, New: 39, Changed: 0");
    EXPECT_EQ(commands[11].number, 1234);
    EXPECT_EQ(commands[12].number, -1);
    // The doubled backslash in the C++ literal is a single one in the script, which the parser
    // then turns into a line break.
    EXPECT_EQ(commands[13].text, "Could not connect\n");
    EXPECT_EQ(commands[14].pen, "equal");
    EXPECT_EQ(commands[15].window, "main");
    EXPECT_EQ(commands[15].text, "never");
    // A # behind the verb is text and does not start a comment.
    EXPECT_EQ(commands[16].text, "#?foo");
    EXPECT_EQ(commands[17].verb, SessionVerb::ExpectConsole);
    EXPECT_EQ(commands[17].text, "");
    EXPECT_EQ(commands[18].window, "prefs");
    EXPECT_EQ(commands[18].text, "shots/prefs.png");
}

// The verbs with an optional window are given with and without it, to show that the name is split
// off just when it is there.
TEST(SessionScript, ReadsTheCommandsOfKeysMenusFieldsAndTheConsoleWindow) {
    const auto commands = parseOk(
        "key Escape\n"
        "key prefs Return\n"
        "menu Project/Preferences…\n"
        "menu main Commands/Download New and Changed\n"
        "double-click game/puzzle/Blocks.lha\n"
        "fill prefs Ravelport Path: = ~/mirror\n"
        "fill Server: =\n"
        "expect field prefs Server: = a = b\n"
        "expect placeholder prefs Server: = 127.0.0.1:8123\n"
        "expect menu Project/Refresh disabled\n"
        "expect menu main Commands/Download Changed enabled\n"
        "expect console-window open\n"
        "expect console-window holds Could not connect\\n\n"
        "expect window prefs transient\n"
        "expect window main locked\n"
        "close console\n"
        "screenshot console shots/console.png\n");
    ASSERT_EQ(commands.size(), 17u);
    EXPECT_EQ(commands[0].verb, SessionVerb::Key);
    EXPECT_EQ(commands[0].window, "");
    EXPECT_EQ(commands[0].text, "Escape");
    EXPECT_EQ(commands[1].window, "prefs");
    EXPECT_EQ(commands[1].text, "Return");
    EXPECT_EQ(commands[2].text, "Project/Preferences…");
    EXPECT_EQ(commands[3].window, "main");
    EXPECT_EQ(commands[3].text, "Commands/Download New and Changed");
    EXPECT_EQ(commands[4].verb, SessionVerb::DoubleClick);
    EXPECT_EQ(commands[4].text, "game/puzzle/Blocks.lha");
    EXPECT_EQ(commands[5].window, "prefs");
    // The window name is gone from the label while the blank and the colon inside it remain.
    EXPECT_EQ(commands[5].label, "Ravelport Path:");
    EXPECT_EQ(commands[5].text, "~/mirror");
    EXPECT_EQ(commands[6].label, "Server:");
    // Nothing follows the equals sign, which is valid and gives an empty text.
    EXPECT_EQ(commands[6].text, "");
    EXPECT_EQ(commands[7].label, "Server:");
    // The first equals sign splits; the second belongs to the text.
    EXPECT_EQ(commands[7].text, "a = b");
    EXPECT_EQ(commands[8].verb, SessionVerb::ExpectPlaceholder);
    EXPECT_EQ(commands[8].text, "127.0.0.1:8123");
    EXPECT_EQ(commands[9].text, "Project/Refresh");
    // The last word is the state and is kept in pen, the rest of the line is the item.
    EXPECT_EQ(commands[9].pen, "disabled");
    EXPECT_EQ(commands[10].window, "main");
    EXPECT_EQ(commands[10].text, "Commands/Download Changed");
    // For console-window the window field holds the state word, here and in the next check.
    EXPECT_EQ(commands[11].window, "open");
    EXPECT_EQ(commands[12].window, "holds");
    EXPECT_EQ(commands[12].text, "Could not connect\n");
    EXPECT_EQ(commands[13].text, "transient");
    EXPECT_EQ(commands[14].text, "locked");
    EXPECT_EQ(commands[15].window, "console");
    EXPECT_EQ(commands[16].window, "console");
}

TEST(SessionScript, ReadsARowsBlockKeepingTheTextAsWritten) {
    const auto commands = parseOk(
        "expect rows\n"
        "1 - game\n"
        "  # a comment inside the block\n"
        "3 changed Bar.lha (800):   Bar game\n"
        "end\n"
        "expect rows\n"
        "end\n");
    // Two blocks give two commands; their rows are stored inside them.
    ASSERT_EQ(commands.size(), 2u);
    // The comment in the block is skipped, even though it is indented.
    ASSERT_EQ(commands[0].rows.size(), 2u);
    EXPECT_EQ(commands[0].rows[0].depth, 1);
    EXPECT_EQ(commands[0].rows[0].pen, "-");
    EXPECT_EQ(commands[0].rows[0].text, "game");
    // The three blanks behind the colon survive, as rows are compared with their text as it is.
    EXPECT_EQ(commands[0].rows[1].text, "Bar.lha (800):   Bar game");
    // A block closed at once is valid and expects no rows.
    EXPECT_TRUE(commands[1].rows.empty());
}

// Checks the line of the error and that there is a message, but not its wording, so messages may
// be rephrased freely.
TEST(SessionScript, ReportsTheLineOfEachMistake) {
    struct Case {
        const char* script;
        int line;
    };
    const Case cases[] = {
        {"start\nfly away\n", 2},
        {"expect colour red\n", 1},
        {"today soon\n", 1},
        {"stop-after -5\n", 1},
        {"close everything\n", 1},
        {"press\n", 1},
        {"expect file a.lha big\n", 1},
        {"expect row a.lha purple\n", 1},
        {"server ${NOPE}\n", 1},
        {"server ${PORT\n", 1},
        {"start\nstart\n", 2},
        {"\nexpect rows\n1 new A.lha (1)\n", 2},
        {"expect rows\nnew A.lha (1)\nend\n", 2},
        {"expect rows\n0 new A.lha (1)\nend\n", 2},
        {"start now\n", 1},
        {"key\n", 1},
        {"fill prefs Server:\n", 1},
        {"fill = x\n", 1},
        {"expect menu Project/Refresh greyed\n", 1},
        {"expect console-window shut\n", 1},
        {"expect console-window holds\n", 1},
        {"expect window main sideways\n", 1},
        {"close all\n", 1},
    };
    for (const auto& c : cases) {
        // New for each case, so a line number left from the case before cannot make a check pass.
        std::vector<SessionCommand> commands;
        ScriptError error;
        EXPECT_FALSE(parseSessionScript(c.script, testVariables, commands, error)) << c.script;
        EXPECT_EQ(error.line, c.line) << c.script;
        EXPECT_FALSE(error.message.empty()) << c.script;
    }
}

TEST(SessionScript, UnescapesConsoleTexts) {
    EXPECT_EQ(unescapeText("a\\nb\\tc\\\\d\\x\\"), "a\nb\tc\\d\\x\\");
}

// Lists the rows from top to bottom with a parent before its children. Tests rely on the
// positions: game is 0, the two Foo.lha rows are 3 and 5, Baz.lha is 8 and Top.lha 9. Insert rows
// at the end or adjust those numbers.
std::vector<TkRow> treeRows() {
    // game/puzzle/{Bar,Foo}, game/strategy/Foo, util/arc/Baz, a root archive Top.
    const std::pair<int, const char*> shape[] = {
        {1, "game"}, {2, "puzzle"}, {3, "Bar.lha (800):  Bar game"}, {3, "Foo.lha (1000)"},
        {2, "strategy"}, {3, "Foo.lha (5):  other"}, {1, "util"}, {2, "arc"}, {3, "Baz.lha (50)"},
        {1, "Top.lha (7)"},
    };
    std::vector<TkRow> rows;
    for (const auto& [depth, text] : shape) {
        TkRow row;
        row.depth = depth;
        row.text = text;
        rows.push_back(row);
    }
    return rows;
}

// Foo.lha exists under two directories, so a search by name alone would return 3 for both paths.
TEST(SessionRows, FindsARowByItsPathBelowTheRightBranch) {
    const auto rows = treeRows();
    struct Case {
        const char* path;
        std::optional<size_t> index;
    };
    // The paths without a result show that the search neither leaves its branch nor skips a level,
    // and that nothing is found below an archive.
    const Case cases[] = {
        {"game", 0},
        {"game/puzzle/Foo.lha", 3},
        {"game/strategy/Foo.lha", 5},
        {"util/arc/Baz.lha", 8},
        {"Top.lha", 9},
        {"game/puzzle/Baz.lha", std::nullopt},  // only under util
        {"puzzle", std::nullopt},               // not a top-level row
        {"game/Foo.lha", std::nullopt},         // one level too high
        {"util/arc/Baz.lha/x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findRowByPath(rows, c.path), c.index) << c.path;
}

// Covers the spelling of colours first, then the wording of the three kinds of difference.
TEST(SessionRows, NamesPensAndReportsTheFirstDifference) {
    EXPECT_EQ(penName(0x007700), "equal");
    EXPECT_EQ(penName(0x0000AA), "changed");
    EXPECT_EQ(penName(0xAA0000), "new");
    EXPECT_EQ(penName(0x444444), "obsolete");
    EXPECT_EQ(penName(-1), "-");
    // A colour without a name is spelled as a hexadecimal number, so a failure still shows which
    // one it was.
    EXPECT_EQ(penName(0x123456), "0x123456");

    const auto rows = treeRows();
    // One pen name for each row, in the same order; compareRows takes them as a separate list.
    std::vector<std::string> pens(rows.size(), "-");
    std::vector<ExpectedRow> expected;
    for (const auto& row : rows)
        expected.push_back({row.depth, "-", row.text});
    EXPECT_EQ(compareRows(expected, rows, pens), "");

    auto wrongPen = expected;
    // Index 3 is reported as row 4, as the message counts from 1.
    wrongPen[3].pen = "equal";
    EXPECT_EQ(compareRows(wrongPen, rows, pens), "row 4 is '3 - Foo.lha (1000)', expected '3 equal Foo.lha (1000)'");

    auto shorter = expected;
    shorter.pop_back();
    // Nine rows are expected and ten are there; the nine agree, so the difference is the surplus
    // last row.
    EXPECT_EQ(compareRows(shorter, rows, pens), "10 rows, expected 9; the first extra row is '1 - Top.lha (7)'");
    // The opposite case: the last actual row is left out, and the message quotes the expected one.
    EXPECT_EQ(compareRows(expected, std::vector<TkRow>(rows.begin(), rows.end() - 1), pens),
              "9 rows, expected 10; the first missing row is '1 - Top.lha (7)'");
}

}  // namespace
