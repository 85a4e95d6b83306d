// Status and header line parsing, the number parsers and the HeaderList operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "http/header_list.h"
#include "http/http_get.h"

namespace {

TEST(StatusLineTest, OnlyHttpOneWithExactlyThreeDigitsIsAStatusLine) {
    const struct {
        const char* line;
        const char* code;  // null: not a status line
        QUAD minorVersion;
    } cases[] = {
        {"HTTP/1.1 301 Moved Permanently", "301", 1},
        {"HTTP/1.0 200", "200", 0},
        {"HTTP/1.1 404 ", "404", 1},
        {"HTTP/1.1 20", nullptr, 0},
        {"HTTP/1.1 2000", nullptr, 0},
        {"HTTP/1.1 2000 OK", nullptr, 0},
        {"HTTP/1.1 20x OK", nullptr, 0},
        {"HTTP/1.1  200 OK", nullptr, 0},
        {"HTTP/1.1", nullptr, 0},
        {"HTTP/2 200", nullptr, 0},
        {"HTTP/2.0 200 OK", nullptr, 0},
        {"http/1.1 200 OK", nullptr, 0},
        {"garbage", nullptr, 0},
        {"Content-Length: HTTP/1.1 200 OK", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        HeaderList list;
        EXPECT_EQ(parseStatusLine(list, c.line), c.code != nullptr) << c.line;
        if (!c.code) {
            EXPECT_EQ(list.first, nullptr) << c.line;
            // A refused line has no field to look at, and the assertion below would fail for it.
            continue;
        }
        ASSERT_NE(list.first, nullptr) << c.line;
        EXPECT_EQ(list.first->kind, HeaderKind::Status);
        EXPECT_EQ(list.first->text, c.code) << c.line;
        // A status field keeps the code as text and the minor version as its number, so "HTTP/1.0
        // 200" gives "200" and 0. The reason phrase is not part of the text.
        EXPECT_EQ(list.first->number, c.minorVersion) << c.line;
    }
}

// When adds is false the last three members are fillers that the loop does not read.
struct LineCase {
    const char* line;
    bool adds;
    HeaderKind kind;
    std::string text;
    QUAD number;
};

TEST(HeaderLineTest, RecognisesItsHeadersInAnyCaseAndNothingElse) {
    const LineCase cases[] = {
        {"Location:   http://h/x", true, HeaderKind::Location, "http://h/x", 0},
        {"Location:\thttp://h/x  ", true, HeaderKind::Location, "http://h/x  ", 0},
        {"location: /a", true, HeaderKind::Location, "/a", 0},
        {"Transfer-Encoding: gzip, chunked", true, HeaderKind::TransferEncoding, "gzip, chunked", 0},
        {"Content-Length: 5120", true, HeaderKind::ContentLength, "5120", 5120},
        {"content-length: 10", true, HeaderKind::ContentLength, "10", 10},
        {"CONTENT-LENGTH:7", true, HeaderKind::ContentLength, "7", 7},
        {"Content-Length: -12abc", true, HeaderKind::ContentLength, "-12abc", -1},
        {"Content-Length:", true, HeaderKind::ContentLength, "", -1},
        {"Content-Type: text/html; charset=utf-8", true, HeaderKind::ContentType, "text/html; charset=utf-8", 0},
        {"Connection: close", true, HeaderKind::Connection, "close", 0},
        {"etag: \"abc\"", true, HeaderKind::ETag, "\"abc\"", 0},
        {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT", true, HeaderKind::LastModified,
         "Sun, 06 Nov 1994 08:49:37 GMT", 0},
        {"Content-Range: bytes 10-19/20", true, HeaderKind::ContentRange, "bytes 10-19/20", 0},
        {"Content-Length : 10", false, HeaderKind::Status, "", 0},
        {"X-Content-Length: 10", false, HeaderKind::Status, "", 0},
        {"Server: nginx", false, HeaderKind::Status, "", 0},
        {"HTTP/1.1 200 OK", false, HeaderKind::Status, "", 0},
        {"", false, HeaderKind::Status, "", 0},
    };
    for (const LineCase& c : cases) {
        HeaderList list;
        // The result is 0 for recognised and ignored lines alike, so only the list shows whether a
        // field was added.
        EXPECT_EQ(parseHeaderLine(list, c.line), 0) << c.line;
        if (!c.adds) {
            EXPECT_EQ(list.first, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(list.first, nullptr) << c.line;
        // Equal ends mean that exactly one field was added.
        EXPECT_EQ(list.first, list.last) << c.line;
        EXPECT_EQ(list.first->kind, c.kind) << c.line;
        EXPECT_EQ(list.first->text, c.text) << c.line;
        EXPECT_EQ(list.first->number, c.number) << c.line;
    }
}

TEST(HeaderListTest, KeepsArrivalOrderAndFindsTheFirstOfAKind) {
    HeaderList list;
    parseStatusLine(list, "HTTP/1.1 200 OK");
    // The two lengths differ so that the search below can show which one it returns.
    for (const char* line : {"Content-Length: 10", "Location: /a", "Content-Length: 20"}) parseHeaderLine(list, line);
    ASSERT_NE(findHeader(list, HeaderKind::ContentLength), nullptr);
    EXPECT_EQ(findHeader(list, HeaderKind::ContentLength)->number, 10);
    EXPECT_EQ(findHeader(list, HeaderKind::TransferEncoding), nullptr);

    // Location stands between the two lengths, so removing it has to join neighbours on both
    // sides.
    HeaderField* location = findHeader(list, HeaderKind::Location);
    removeHeader(list, location);
    int count = 0;
    for (HeaderField* field = list.first; field; field = field->next) {
        // The link that leads to each field must point back at it: the previous field's next, or
        // the list's first for the head. A removal that mended one direction alone would fail
        // here.
        EXPECT_EQ(field->prev ? field->prev->next : list.first, field);
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list.last->number, 20);

    clearHeaders(list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

// Three outcomes are kept apart: -1 when there is no length at all, -2 when a length is unreadable
// or two disagree, otherwise the common number. "10" with "+10" gives -2, because the plus sign
// makes the second one invalid.
TEST(ContentLengthTest, EveryLengthTheHeadersGiveMustBeTheSameNumber) {
    const struct {
        std::vector<const char*> lines;
        QUAD agreed;
    } cases[] = {
        {{}, -1},
        {{"Content-Length: 10"}, 10},
        {{"Content-Length: 10", "content-length: 10"}, 10},
        {{"Content-Length: 10", "Content-Length: 20"}, -2},
        {{"Content-Length: 10", "Content-Length: +10"}, -2},
        {{"Content-Length: 10, 10"}, 10},
        {{"Content-Length: x"}, -2},
    };
    for (const auto& c : cases) {
        HeaderList list;
        for (const char* line : c.lines) parseHeaderLine(list, line);
        // The guard is for the first case, which has no lines: back() on an empty vector is
        // undefined.
        EXPECT_EQ(agreedContentLength(list), c.agreed) << (c.lines.empty() ? "" : c.lines.back());
    }
}

// The bound itself is accepted and one more gives -1. 4294967396 is 2^32 + 100, so a parser that
// cut to 32 bits would return 100. A comma list counts as one length if its members are equal,
// hence "5, 5" gives 5 and "5, 6" gives -1.
TEST(NumberParsingTest, ContentLengthIsPlainDigitsUpToTheBoundAndHexFollowsItsThirtyTwoBitRules) {
    const struct {
        const char* text;
        QUAD value;
    } lengths[] = {{"5120", 5120},
                   {" 5120 ", 5120},
                   {"0", 0},
                   {"007", 7},
                   {"2147483648", 2147483648},
                   {"4294967396", 4294967396},
                   {"4611686018427387904", maxBodyBytes},
                   {"4611686018427387905", -1},
                   {"99999999999999999999", -1},
                   {"5, 5", 5},
                   {"5,5,5", 5},
                   {"5, 6", -1},
                   {"5,", -1},
                   {"", -1},
                   {"+5", -1},
                   {"-5", -1},
                   {"--5", -1},
                   {"-12abc", -1},
                   {"5 5", -1},
                   {"0x10", -1}};
    for (const auto& c : lengths) EXPECT_EQ(parseContentLength(c.text), c.value) << c.text;

    // Hex parsing stops at the first character that is no hex digit and does not skip a leading
    // blank, so " 5" gives 0 just as "0" and "" do; a caller that must tell these apart has to
    // look at the text. Larger values keep their low 32 bits: "100000001" becomes 1 and "FFFFFFFF"
    // becomes -1.
    const struct {
        const char* text;
        LONG value;
    } hexes[] = {{"1a;name=value", 26}, {"FF\r\n", 255}, {"ff", 255}, {"0", 0}, {" 5", 0}, {"", 0},
                 {"FFFFFFFF", -1}, {"80000000", INT32_MIN}, {"100000001", 1}};
    for (const auto& c : hexes) EXPECT_EQ(parseHex(c.text), c.value) << c.text;
}

}  // namespace
