// AmigaDOS wildcard patterns: what ParsePattern reports, what MatchPattern matches, hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace {

// Checks the pattern compiler and matcher with tables of expected results, random patterns against
// a reference evaluator, and input built to exhaust time, nesting or buffer. Except where buffer
// sizes are tested, patterns go through compile(), which gives ParsePattern twice the pattern's
// length plus two bytes. The buffer is prefilled with 0x7f, so a terminator the parser leaves out
// cannot go unnoticed as a stray zero. compile() returns the buffer whatever the result. For the
// random test a tree is written out as a pattern by patternOf and evaluated directly by endsOf,
// and both answers must agree.
std::vector<char> compile(const std::string& pattern, LONG* result) {
    std::vector<char> buffer(2 * pattern.size() + 2, '\x7f');
    *result = ParsePattern(pattern.c_str(), buffer.data(), static_cast<LONG>(buffer.size()));
    return buffer;
}

// 0 stands for plain text, 1 for a pattern with a wildcard, -1 for a malformed one. An apostrophe
// quotes the next character: "'?'#" is plain, "'" alone lacks its character, and in "[a']" it
// takes the bracket that would have closed the class. "#" and "~" need an item behind them, so
// "(#)" fails as "#" does.
TEST(Pattern, ParsePatternTellsWildcardsPlainTextsAndMalformedPatterns) {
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
        {"*", 1},         {"sok*", 1},      {"'*", 0},        {"[*]", 1},       {"#*", 1},
    };
    for (const Case& c : cases) {
        LONG result = 0;
        compile(c.pattern, &result);
        EXPECT_EQ(result, c.result) << c.pattern;
    }
}

TEST(Pattern, ParsePatternNeedsRoomForTheCompiledForm) {
    char small[4];
    EXPECT_EQ(ParsePattern("#?abc#?", small, sizeof small), -1);
    // Control characters need two bytes each in the compiled form: 40 of them fit in 2 * 40 + 1 =
    // 81 bytes with the terminator, and 80 are refused.
    const std::string controls(40, '\x02');
    std::vector<char> exact(2 * controls.size() + 1);
    EXPECT_EQ(ParsePattern(controls.c_str(), exact.data(), static_cast<LONG>(exact.size())), 0);
    // The doubled form still stands for the single characters, so the original text matches.
    EXPECT_TRUE(MatchPattern(exact.data(), controls.c_str()));
    EXPECT_EQ(ParsePattern(controls.c_str(), exact.data(), static_cast<LONG>(exact.size()) - 1), -1);
    EXPECT_EQ(ParsePattern(nullptr, exact.data(), 10), -1);
}

// The pattern has to use up the text: "?" matches "x" but not "xy". "#" repeats the one item
// behind it, zero times included, so "a#b" takes "a" and "abbb". In "[a-c-e]" the range ends at c,
// and "-" and "e" are single members, which leaves "d" out.
TEST(Pattern, MatchPatternMatchesTheWholeText) {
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
        {"*", "", true},
        {"*", "any text", true},
        {"sok*", "sokoban.lha", true},
        {"sok*", "asokoban.lha", false},
        {"#?sok*#?", "my sokoban.lha", true},
        {"a*b", "ab", true},
        {"a*b", "axxb", true},
        {"a*b", "axxc", false},
        {"*.lha", "x.lha", true},
        {"*.lha", "x.lzx", false},
        {"'*", "*", true},
        {"'*", "x", false},
        {"a'*b", "a*b", true},
        {"a'*b", "axb", false},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"(*.lha|*.lzx)", "a.lzx", true},
        {"~(*.info)", "disk.info", false},
    };
    for (const Case& c : cases) {
        LONG result = 0;
        std::vector<char> compiled = compile(c.pattern, &result);
        // Stops at a malformed pattern, since its buffer holds no complete compiled form to match
        // with.
        ASSERT_GE(result, 0) << c.pattern;
        EXPECT_EQ(static_cast<bool>(MatchPattern(compiled.data(), c.text)), c.matches)
            << "pattern " << c.pattern << " text '" << c.text << "'";
    }
}

// A pattern as a tree, and where it can end when it starts at a place in a text: the meaning of
// every operator written out on sets, against which the compiled matcher is compared.
struct PatternTree {
    // The order counts: the first five kinds are the leaves, and randomTree draws from 5 or from
    // all 9 by number. A new kind must go on its side of that border and change those numbers.
    enum Kind { Letter, AnyOne, Nothing, Class, NotClass, Sequence, Either, Repeat, Not } kind = Letter;
    char letter = 'a';
    // Empty for the leaves, one part for Repeat and Not, two or three for Sequence and Either.
    std::vector<std::unique_ptr<PatternTree>> parts;
};

// Builds a tree top down from the generator alone. Each draw is a statement or branch of its own,
// so the same seed gives the same tree.
std::unique_ptr<PatternTree> randomTree(std::mt19937& random, int depth) {
    auto tree = std::make_unique<PatternTree>();
    // Below the fourth level only leaves, so the trees stay small.
    tree->kind = static_cast<PatternTree::Kind>(random() % (depth > 3 ? 5 : 9));
    tree->letter = "ab"[random() % 2];
    // patternOf and endsOf read parts[0] of Repeat and Not without a check, so these two must get
    // their one part here.
    const size_t parts = tree->kind == PatternTree::Sequence || tree->kind == PatternTree::Either ? 2 + random() % 2
                         : tree->kind == PatternTree::Repeat || tree->kind == PatternTree::Not     ? 1
                                                                                                    : 0;
    for (size_t i = 0; i < parts; ++i) tree->parts.push_back(randomTree(random, depth + 1));
    return tree;
}

// asItem is set when the text goes behind "#" or "~", which take just one item. A repeated
// sequence of a and b becomes "#(ab)"; as "#ab" it would repeat the a only.
std::string patternOf(const PatternTree& tree, bool asItem) {
    switch (tree.kind) {
    case PatternTree::Letter: return std::string(1, tree.letter);
    case PatternTree::AnyOne: return "?";
    case PatternTree::Nothing: return "%";
    case PatternTree::Class: return std::string("[") + tree.letter + "]";
    case PatternTree::NotClass: return std::string("[~") + tree.letter + "]";
    case PatternTree::Sequence: {
        std::string text;
        for (const auto& part : tree.parts) text += patternOf(*part, false);
        return asItem ? "(" + text + ")" : text;
    }
    case PatternTree::Either: {
        std::string text;
        // The empty text marks the first part, which gets the opening bracket; later ones get the
        // bar, as in "(a|%)".
        for (const auto& part : tree.parts) text += (text.empty() ? "(" : "|") + patternOf(*part, false);
        return text + ")";
    }
    case PatternTree::Repeat: return "#" + patternOf(*tree.parts[0], true);
    case PatternTree::Not: return "~" + patternOf(*tree.parts[0], true);
    }
    return {};
}

// Returns each position where the tree can end when it starts at start; the text as a whole
// matches if its length is among the ends from 0. For "#a" on "aab" from 0 that is {0, 1, 2}, so 3
// is missing and there is no match.
std::set<size_t> endsOf(const PatternTree& tree, const std::string& text, size_t start) {
    // start may equal the text's length, where no character is left but empty matches are still
    // possible.
    const bool hasChar = start < text.size();
    std::set<size_t> ends;
    switch (tree.kind) {
    // A generated class holds a single letter, so it means the same as the letter itself.
    case PatternTree::Letter:
    case PatternTree::Class:
        if (hasChar && text[start] == tree.letter) ends.insert(start + 1);
        break;
    case PatternTree::NotClass:
        if (hasChar && text[start] != tree.letter) ends.insert(start + 1);
        break;
    case PatternTree::AnyOne:
        if (hasChar) ends.insert(start + 1);
        break;
    case PatternTree::Nothing: ends.insert(start); break;
    case PatternTree::Sequence: {
        // Each part starts from all the ends of the part before. For "#ab" on "aab" the set goes
        // from {0} to {0, 1, 2} and then to {3}; once empty it stays empty.
        ends.insert(start);
        for (const auto& part : tree.parts) {
            std::set<size_t> next;
            for (size_t from : ends) next.merge(endsOf(*part, text, from));
            ends = std::move(next);
        }
        break;
    }
    case PatternTree::Either:
        for (const auto& part : tree.parts) ends.merge(endsOf(*part, text, start));
        break;
    case PatternTree::Repeat: {
        std::vector<size_t> open{start};
        ends.insert(start);
        while (!open.empty()) {
            const size_t from = open.back();
            open.pop_back();
            // Only an end not seen before is followed further, so a part that matches nothing, as
            // in "#%", cannot keep the loop going. "#(ab)" on "abab" gives {0, 2, 4}.
            for (size_t end : endsOf(*tree.parts[0], text, from))
                if (ends.insert(end).second) open.push_back(end);
        }
        break;
    }
    case PatternTree::Not: {
        // The complement is taken over the positions from start to the text's end. For "~a" on
        // "aa" the part ends at {1}, which leaves {0, 2}: "aa" matches, though "a" does not.
        const std::set<size_t> matched = endsOf(*tree.parts[0], text, start);
        for (size_t end = start; end <= text.size(); ++end)
            if (!matched.count(end)) ends.insert(end);
        break;
    }
    }
    return ends;
}

TEST(Pattern, RandomPatternsMatchAsTheirOperatorsDefine) {
    std::vector<std::string> texts{""};
    // The list feeds itself: each text shorter than five letters adds two that are one longer.
    // That gives 1 + 2 + 4 + 8 + 16 + 32 = 63 texts, every one over a and b up to length five.
    for (size_t i = 0; texts[i].size() < 5; ++i)
        for (char letter : {'a', 'b'}) texts.push_back(texts[i] + letter);
    // The fixed seed repeats the same 2000 patterns in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const std::unique_ptr<PatternTree> tree = randomTree(random, 0);
        const std::string pattern = patternOf(*tree, false);
        LONG result = 0;
        std::vector<char> compiled = compile(pattern, &result);
        ASSERT_GE(result, 0) << pattern;
        for (const std::string& text : texts)
            ASSERT_EQ(static_cast<bool>(MatchPattern(compiled.data(), text.c_str())), endsOf(*tree, text, 0).count(text.size()) > 0)
                << "pattern " << pattern << " text '" << text << "'";
    }
}

TEST(Pattern, PathologicalPatternsFinishOnLongTexts) {
    const std::string text(20000, 'a');
    LONG result = 0;
    // Without an x in the text, a matcher that backtracks would try the countless ways to share
    // the letters among the wildcards. The second check, with the x added, shows that the refusal
    // is no mere giving up.
    std::vector<char> stars = compile("#?#?#?#?#?#?#?#?#?#?#?#?x", &result);
    EXPECT_FALSE(MatchPattern(stars.data(), text.c_str()));
    EXPECT_TRUE(MatchPattern(stars.data(), (text + "x").c_str()));
    std::vector<char> nested = compile("#(#(#(#(a))))b", &result);
    EXPECT_FALSE(MatchPattern(nested.data(), text.c_str()));
    const std::string mediumText(3000, 'a');
    // No text of a's ends in b, so the innermost part has no end, and three negations turn that
    // into every end.
    std::vector<char> negations = compile("~(~(~(#?b)))#?", &result);
    EXPECT_TRUE(MatchPattern(negations.data(), mediumText.c_str()));
    std::vector<char> notInfo = compile("~(#?.info)", &result);
    EXPECT_TRUE(MatchPattern(notInfo.data(), mediumText.c_str()));
    EXPECT_FALSE(MatchPattern(notInfo.data(), (mediumText + ".info").c_str()));
}

TEST(Pattern, HostileInputIsRejectedWithoutReadingPastIt) {
    // The brackets balance, so it is the depth of nesting that gets refused; the rows of "#" and
    // "~" below nest just as deep.
    const std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
    LONG result = 0;
    compile(deep, &result);
    EXPECT_EQ(result, -1);
    compile(std::string(5000, '#') + "a", &result);
    EXPECT_EQ(result, -1);
    compile(std::string(5000, '~') + "a", &result);
    EXPECT_EQ(result, -1);

    // These go to MatchPattern as if compiled, without ParsePattern. The literal "\x07" "a" is
    // split because the a would otherwise count as a further hex digit.
    const char* forged[] = {"\x0c", "\x0e", "\x04", "\x06", "\x0a", "\x07" "a", "\x02", "\x07\x09", deep.c_str()};
    for (const char* compiled : forged) EXPECT_FALSE(MatchPattern(compiled, "a")) << static_cast<int>(compiled[0]);
    EXPECT_FALSE(MatchPattern(nullptr, "a"));
}

}  // namespace
