// AmigaDOS wildcard patterns: what ParsePattern reports, what MatchPattern matches, hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

// The buffer has two bytes per pattern character plus two, so "#?" gets six. It starts out filled
// with 0x7f instead of zeros, so a compiled form that lacked its own terminator would not look
// ended by chance. The verdict comes back through result and the compiled bytes as the return
// value, so a test can use either one alone.
std::vector<char> compile(const std::string& pattern, LONG* result) {
    std::vector<char> buffer(2 * pattern.size() + 2, '\x7f');
    *result = ParsePattern(pattern.c_str(), buffer.data(), static_cast<LONG>(buffer.size()));
    return buffer;
}

TEST(Pattern, ParsePatternTellsWildcardsPlainTextsAndMalformedPatterns) {
    // Plain text gives 0, a wildcard 1 and a malformed pattern -1. A quote makes the next
    // character literal: "'?'#" is two plain characters, a lone "'" has nothing to quote, and in
    // "[a']" the closing bracket is quoted away, so the class never ends. Empty alternatives as in
    // "(a|)" are valid, but "#" and "~" need something after them.
    struct Case {
        const char* pattern;
        LONG result;
    } cases[] = {
        {"", 0},          {"foo.lha", 0},   {"'?'#", 0},      {"a]b-c", 0},     {"\x01\x0c", 0},
        {"#?foo#?", 1},   {"?", 1},         {"%", 1},         {"(a|b)", 1},     {"[a-z]", 1},
        {"~(#?.info)", 1}, {"a|b", 1},      {"()", 1},        {"(a|)", 1},      {"[~0-9]", 1},
        {"(", -1},        {"a)", -1},       {"((a)", -1},     {"#", -1},        {"a~", -1},
        {"(#)", -1},      {"(a|#)", -1},    {"[", -1},        {"[a", -1},       {"[]", -1},
        {"[~]", -1},      {"[z-a]", -1},    {"'", -1},        {"ab'", -1},      {"[a']", -1},
    };
    for (const Case& c : cases) {
        LONG result = 0;
        compile(c.pattern, &result);
        EXPECT_EQ(result, c.result) << c.pattern;
    }
}

TEST(Pattern, ParsePatternNeedsRoomForTheCompiledForm) {
    // Three literals, two wildcards and a terminator cannot fit into four bytes, so parsing has to
    // fail instead of cutting the pattern short.
    char small[4];
    EXPECT_EQ(ParsePattern("#?abc#?", small, sizeof small), -1);
    // These control bytes are plain text but take two bytes each when compiled. Forty of them plus
    // the terminator need 81 bytes: exactly that much succeeds, and 80 fails.
    const std::string controls(40, '\x02');
    std::vector<char> exact(2 * controls.size() + 1);
    EXPECT_EQ(ParsePattern(controls.c_str(), exact.data(), static_cast<LONG>(exact.size())), 0);
    // The doubled bytes must still match the single ones in the text. This runs before the buffer
    // is used again by the calls below.
    EXPECT_TRUE(MatchPattern(exact.data(), controls.c_str()));
    EXPECT_EQ(ParsePattern(controls.c_str(), exact.data(), static_cast<LONG>(exact.size()) - 1), -1);
    EXPECT_EQ(ParsePattern(nullptr, exact.data(), 10), -1);
}

TEST(Pattern, MatchPatternMatchesTheWholeText) {
    // A match has to cover the whole text, so "?" rejects "xy". "#" repeats the next item zero or
    // more times: "a#b" takes "a" and "abbb" but not "abba". In "[a-c-e]" the dash after the
    // finished range is literal, so "-" matches and "d" does not. "~" negates just the item after
    // it: "~(a)b" takes "xb" because "x" is not "a".
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"#?foo#?", "foo", true},
        {"#?foo#?", "myfoo.lha", true},
        {"#?foo#?", "a foo b", true},
        {"#?foo#?", "fo", false},
        {"#?foo#?", "FOO", false},
        {"#?#?", "", true},
        {"#?#?", "anything at all", true},
        {"?", "", false},
        {"?", "x", true},
        {"?", "xy", false},
        {"'?", "?", true},
        {"'?", "x", false},
        {"'#'?", "#?", true},
        {"a#b", "a", true},
        {"a#b", "abbb", true},
        {"a#b", "abba", false},
        {"#(ab)", "ababab", true},
        {"#(ab)", "aba", false},
        {"(foo|bar).lha", "foo.lha", true},
        {"(foo|bar).lha", "bar.lha", true},
        {"(foo|bar).lha", "baz.lha", false},
        {"(a|(b|c)d)x", "cdx", true},
        {"(a|(b|c)d)x", "cx", false},
        {"a|b", "b", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[abx-z]", "y", true},
        {"[~0-9]#?", "v1", true},
        {"[~0-9]#?", "1v", false},
        {"[a-]", "-", true},
        {"['-]", "-", true},
        {"['-]", "'", false},
        {"[a-c-e]", "-", true},
        {"[a-c-e]", "d", false},
        {"~(#?.info)", "disk.info", false},
        {"~(#?.info)", "disk.lha", true},
        {"~(#?.info)", "", true},
        {"~a", "a", false},
        {"~a", "aa", true},
        {"~~a", "a", true},
        {"~~a", "b", false},
        {"~(a)b", "xb", true},
        {"~(a)b", "ab", false},
        {"%", "", true},
        {"%", "x", false},
        {"a%b", "ab", true},
        {"#%", "", true},
        {"#(a|)", "aaa", true},
        {"", "", true},
        {"", "x", false},
        {"foo.lha", "foo.lha", true},
        {"foo.lha", "foo.lh", false},
        {"\xc3\xa4#?", "\xc3\xa4.lha", true},
        {"\x05x", "\x05x", true},
    };
    for (const Case& c : cases) {
        LONG result = 0;
        std::vector<char> compiled = compile(c.pattern, &result);
        // Plain patterns with result 0 go through the matcher too; only a failed parse ends the
        // test, since its buffer holds nothing worth matching.
        ASSERT_GE(result, 0) << c.pattern;
        EXPECT_EQ(static_cast<bool>(MatchPattern(compiled.data(), c.text)), c.matches)
            << "pattern " << c.pattern << " text '" << c.text << "'";
    }
}

TEST(Pattern, PathologicalPatternsFinishOnLongTexts) {
    const std::string text(20000, 'a');
    LONG result = 0;
    // Trying every way to split the text among these wildcards would practically never end. There
    // is no time check, so a slow matcher shows up as a test that hangs.
    std::vector<char> stars = compile("#?#?#?#?#?#?#?#?#?#?#?#?x", &result);
    EXPECT_FALSE(MatchPattern(stars.data(), text.c_str()));
    EXPECT_TRUE(MatchPattern(stars.data(), (text + "x").c_str()));
    // Nested repeats can group the same run of "a" in a huge number of ways, and the missing "b"
    // makes each of them fail.
    std::vector<char> nested = compile("#(#(#(#(a))))b", &result);
    EXPECT_FALSE(MatchPattern(nested.data(), text.c_str()));
    const std::string mediumText(3000, 'a');
    // Two of the three negations cancel out, leaving "~(#?b)#?". The empty start of the text does
    // not end in "b", and "#?" takes the rest, so it matches.
    std::vector<char> negations = compile("~(~(~(#?b)))#?", &result);
    EXPECT_TRUE(MatchPattern(negations.data(), mediumText.c_str()));
    std::vector<char> notInfo = compile("~(#?.info)", &result);
    EXPECT_TRUE(MatchPattern(notInfo.data(), mediumText.c_str()));
    EXPECT_FALSE(MatchPattern(notInfo.data(), (mediumText + ".info").c_str()));
}

TEST(Pattern, HostileInputIsRejectedWithoutReadingPastIt) {
    // The brackets balance, so the nesting depth is the only reason to refuse this pattern. The
    // same goes for the long runs of "#" and "~" below, which do end in an operand.
    const std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
    LONG result = 0;
    compile(deep, &result);
    EXPECT_EQ(result, -1);
    compile(std::string(5000, '#') + "a", &result);
    EXPECT_EQ(result, -1);
    compile(std::string(5000, '~') + "a", &result);
    EXPECT_EQ(result, -1);

    // These strings go straight to the matcher without having been through ParsePattern, so it
    // cannot rely on well-formed input. The literal "\x07" "a" is split because the hex escape
    // would otherwise take in the "a" as another digit.
    const char* forged[] = {"\x0c", "\x0e", "\x04", "\x06", "\x0a", "\x07" "a", "\x02", "\x07\x09", deep.c_str()};
    for (const char* compiled : forged) EXPECT_FALSE(MatchPattern(compiled, "a")) << static_cast<int>(compiled[0]);
    EXPECT_FALSE(MatchPattern(nullptr, "a"));
}

}  // namespace
