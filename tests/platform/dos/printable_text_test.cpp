// Names shown as text: each control character and each byte that is no UTF-8 as an escape.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/printable_text.h"

namespace {

// Runs printableText over a table of inputs in both its modes, each row holding the text, the
// result expected as a name and the one expected as lines. The row's name also becomes the name of
// the test. A separate test then checks two properties of the results across a set of similar
// names: they need no further escaping, and no two are alike.
struct PrintableCase {
    const char* name;
    std::string text;
    std::string asName;
    std::string asLines;
};

class Printable : public testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, EscapesWhatIsNoText) {
    EXPECT_EQ(printableText(GetParam().text), GetParam().asName);
    EXPECT_EQ(printableText(GetParam().text, PrintableMode::Lines), GetParam().asLines);
}

// The modes differ in two characters: a name gets its line feed and backslash escaped, Lines
// leaves both as they are. The row with the zero byte passes a length of 4, since a plain literal
// would end at that zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Printable,
    testing::Values(
        PrintableCase{"Plain", "game/x.lha", "game/x.lha", "game/x.lha"},
        PrintableCase{"Empty", "", "", ""},
        PrintableCase{"OrdinaryUtf8", "Blöcke.lha ミラー 😀", "Blöcke.lha ミラー 😀", "Blöcke.lha ミラー 😀"},
        PrintableCase{"LineFeed", "a\nb", "a\\nb", "a\nb"},
        PrintableCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc", "a\\rb\\tc"},
        PrintableCase{"Backslash", "a\\nb", "a\\\\nb", "a\\nb"},
        PrintableCase{"Escape", "\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        PrintableCase{"OtherControlsAndDelete", std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f",
                      "\\x00\\x01\\x1f\\x7f"},
        PrintableCase{"C1ControlsAreCodePoints", "\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\\u0080\\u009b\\u009f\xc2\xa0",
                      "\\u0080\\u009b\\u009f\xc2\xa0"},
        PrintableCase{"LineAndParagraphSeparators", "\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029", "\\u2028\\u2029"},
        PrintableCase{"InvalidBytesOneByOne", "\x80\xff\xfe", "\\x80\\xff\\xfe", "\\x80\\xff\\xfe"},
        PrintableCase{"TruncatedSequenceKeepsWhatFollows", "\xe2\x82x\xf0\x9f", "\\xe2\\x82x\\xf0\\x9f", "\\xe2\\x82x\\xf0\\x9f"},
        PrintableCase{"OverlongForms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf", "\\xc0\\xaf\\xc1\\xbf\\xe0\\x80\\xaf",
                      "\\xc0\\xaf\\xc1\\xbf\\xe0\\x80\\xaf"},
        PrintableCase{"Surrogates", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        PrintableCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf", "\\xf4\\x90\\x80\\x80\xf4\x8f\xbf\xbf",
                      "\\xf4\\x90\\x80\\x80\xf4\x8f\xbf\xbf"},
        PrintableCase{"OverlongC1", "\xe0\x82\x9b", "\\xe0\\x82\\x9b", "\\xe0\\x82\\x9b"}),
    [](const auto& param) { return std::string(param.param.name); });

// What the escaping writes is text itself and reads back to one name only.
TEST(PrintableText, EscapedTextIsPrintableAndDifferentNamesStayDifferent) {
    // Raw characters stand beside their escapes spelled out as text, the pairs that would collide
    // if backslashes were not doubled.
    const std::string names[] = {"a\nb", "a\\nb", "a\\\\nb", "a\x1b", "a\\x1b", "a\xc2\x9b", "a\\u009b", "a\xff", "a\\xff"};
    for (const std::string& name : names) {
        const std::string shown = printableText(name);
        // Lines mode is used here because name mode would double the backslashes just written.
        EXPECT_EQ(printableText(shown, PrintableMode::Lines), shown) << shown;
        for (const std::string& other : names)
            if (other != name) {
                EXPECT_NE(printableText(other), shown) << name << " and " << other;
            }
    }
}

}  // namespace
