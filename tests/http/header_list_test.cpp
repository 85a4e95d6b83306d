// Header line parsing, the number parsers and the HeaderList operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "http/header_list.h"
#include "http/http_get.h"

namespace {

struct LineCase {
    const char* line;
    bool adds;
    HeaderKind kind;
    std::string text;
    LONG number;
};

TEST(HeaderLineTest, RecognisesTheFourHeadersAndNothingElse) {
    const LineCase cases[] = {
        {"HTTP/1.1 301 Moved Permanently", true, HeaderKind::Status, "301", 0},
        {"HTTP/1.0 200", true, HeaderKind::Status, "200", 0},
        {"HTTP/1.1 20", true, HeaderKind::Status, "20", 0},
        {"HTTP/1.1", false, HeaderKind::Status, "", 0},
        {"Location:   http://h/x", true, HeaderKind::Location, "http://h/x", 0},
        {"Location:\thttp://h/x  ", true, HeaderKind::Location, "http://h/x  ", 0},
        {"Transfer-Encoding: gzip, chunked", true, HeaderKind::TransferEncoding, "gzip, chunked", 0},
        {"Content-Length: 5120", true, HeaderKind::ContentLength, "", 5120},
        {"Content-Length: -12abc", true, HeaderKind::ContentLength, "", -12},
        {"Content-Length:", true, HeaderKind::ContentLength, "", 0},
        {"Content-Length: 2147483647", true, HeaderKind::ContentLength, "", 2147483647},
        {"Content-Length: 2147483648", true, HeaderKind::ContentLength, "", -1},
        {"Content-Length: 99999999999999999999", true, HeaderKind::ContentLength, "", -1},
        {"content-length: 10", false, HeaderKind::Status, "", 0},
        {"Content-Length : 10", false, HeaderKind::Status, "", 0},
        {"Content-Type: text/plain", false, HeaderKind::Status, "", 0},
        {"Server: nginx", false, HeaderKind::Status, "", 0},
        {"", false, HeaderKind::Status, "", 0},
    };
    for (const LineCase& c : cases) {
        HeaderList list;
        EXPECT_EQ(parseHeaderLine(list, c.line), 0) << c.line;
        if (!c.adds) {
            EXPECT_EQ(list.first, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(list.first, nullptr) << c.line;
        EXPECT_EQ(list.first, list.last) << c.line;
        EXPECT_EQ(list.first->kind, c.kind) << c.line;
        if (c.kind == HeaderKind::ContentLength)
            EXPECT_EQ(list.first->number, c.number) << c.line;
        else
            EXPECT_EQ(list.first->text, c.text) << c.line;
    }
}

TEST(HeaderListTest, KeepsArrivalOrderAndFindsTheFirstOfAKind) {
    HeaderList list;
    for (const char* line : {"HTTP/1.1 200 OK", "Content-Length: 10", "Location: /a", "Content-Length: 20"})
        parseHeaderLine(list, line);
    ASSERT_NE(findHeader(list, HeaderKind::ContentLength), nullptr);
    EXPECT_EQ(findHeader(list, HeaderKind::ContentLength)->number, 10);
    EXPECT_EQ(findHeader(list, HeaderKind::TransferEncoding), nullptr);

    HeaderField* location = findHeader(list, HeaderKind::Location);
    removeHeader(list, location);
    int count = 0;
    for (HeaderField* field = list.first; field; field = field->next) {
        EXPECT_EQ(field->prev ? field->prev->next : list.first, field);
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list.last->number, 20);

    clearHeaders(list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

TEST(NumberParsingTest, DecimalAndHexFollowTheirSignedThirtyTwoBitRules) {
    const struct {
        const char* text;
        LONG value;
    } decimals[] = {{"5120", 5120}, {"-12abc", -12}, {"--5", 5}, {"", 0}, {"+5", 0}, {" 5", 0},
                    {"4294967297", 1}, {"2147483648", INT32_MIN}};
    for (const auto& c : decimals) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;

    const struct {
        const char* text;
        LONG value;
    } hexes[] = {{"1a;name=value", 26}, {"FF\r\n", 255}, {"ff", 255}, {"0", 0}, {" 5", 0}, {"", 0},
                 {"FFFFFFFF", -1}, {"80000000", INT32_MIN}, {"100000001", 1}};
    for (const auto& c : hexes) EXPECT_EQ(parseHex(c.text), c.value) << c.text;
}

}  // namespace
