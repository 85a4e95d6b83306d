// The check that an answer is an index before it takes the saved one's place.
#include <gtest/gtest.h>

#include <string>

#include "repository/index_check.h"

namespace {

TEST(IndexCheckTest, OnlyATextWithAWellFormedLineAndItsLastLineEndedIsAnIndex) {
    // Rows pin which verdict wins when several could apply: markup outranks a well-formed line, so
    // "Welcome", a doctype and then a valid "game" line is still WebPage. A missing final line end
    // gives CutOff even when the last line itself parses.
    const struct {
        std::string text;
        IndexVerdict verdict;
    } cases[] = {
        {"game/puzzle Foo.lha 1000 : Find the foo\n", IndexVerdict::Index},
        {"; comment\r\n\r\ngame Foo.lha 0 :\r\n", IndexVerdict::Index},
        {" Top.lha 5 :x\r", IndexVerdict::Index},                        // empty path, CR line ends
        {"a b 1 x:\n; trailing comment\n", IndexVerdict::Index},
        {"", IndexVerdict::Empty},
        {"  \n<html><body>Log in</body></html>\n", IndexVerdict::WebPage},
        {"Welcome\n<!doctype html>\ngame Foo.lha 1 : x\n", IndexVerdict::WebPage},
        {"Welcome\n<HTML lang=en>\ngame Foo.lha 1 : x\n", IndexVerdict::WebPage},
        {"; only comments\n\n", IndexVerdict::NoArchiveLine},
        {"Please log in\nuser: x\n", IndexVerdict::NoArchiveLine},
        {"game Foo.lha 12K : size not digits\n", IndexVerdict::NoArchiveLine},
        {"game Foo.lha 1000: no space after the size\n", IndexVerdict::NoArchiveLine},
        {"game Foo.lha 1000 no colon\nnext: line\n", IndexVerdict::NoArchiveLine},
        {"game  1000 : no name\n", IndexVerdict::NoArchiveLine},
        {"game Foo.lha 1000 : Find the foo\ngame Bar.lha 8", IndexVerdict::CutOff},
        {"game Foo.lha 1000 : Find the foo", IndexVerdict::CutOff},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // text tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(checkIndexText(c.text.data(), c.text.size()), c.verdict) << c.text;
}

TEST(IndexCheckTest, APageIsKnownOnlyByItsFirstKilobyte) {
    // This valid line makes Index the expected verdict, since comments alone would give
    // NoArchiveLine.
    std::string text = "game Foo.lha 1 : x\n";
    while (text.size() < 1024) text += "; padding of the index\n";
    // The 19-byte first line plus 44 paddings of 23 bytes ends at 1031, so this tag starts past
    // byte 1024.
    text += "; <html> quoted in a comment\n";
    EXPECT_EQ(checkIndexText(text.data(), text.size()), IndexVerdict::Index);
}

}  // namespace
