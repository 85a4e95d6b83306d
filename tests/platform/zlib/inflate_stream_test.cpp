// A gzip body inflated as it arrives: in pieces of any size, in members, damaged, or larger than its bound.
#include <gtest/gtest.h>

#include <string>

#include "platform/zlib/inflate_stream.h"

namespace {

// gzip -n of each text, made once with another tool.
const std::string FIRST_TEXT = "game Foo.lha 1 : first member\n";
// The length is given because the bytes hold zeros, at which a string built from the bare literal
// would end.
const std::string FIRST(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x4f\xcc\x4d\x55\x70\xcb\xcf\xd7\xcb\xc9\x48\x54\x30\x54\xb0\x52"
    "\x48\xcb\x2c\x2a\x2e\x51\xc8\x4d\xcd\x4d\x4a\x2d\xe2\x02\x00\xb5\xee\x5e\x54\x1e\x00\x00\x00",
    50);
const std::string SECOND_TEXT = "util Bar.lha 2 : second member\n";
const std::string SECOND(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x2d\xc9\xcc\x51\x70\x4a\x2c\xd2\xcb\xc9\x48\x54\x30\x52\xb0\x52"
    "\x28\x4e\x4d\xce\xcf\x4b\x51\xc8\x4d\xcd\x4d\x4a\x2d\xe2\x02\x00\x8e\xc6\xe1\x2a\x1f\x00\x00\x00",
    51);

// Feeds body in pieces of piece bytes; the last status.
InflateStatus inflateInPieces(const std::string& body, std::size_t piece, std::string& out, std::size_t maxOut = 1 << 20) {
    InflateStream stream;
    startInflate(stream);
    // An empty body never enters the loop, so the status that startInflate left is the answer
    // then.
    InflateStatus status = stream.status;
    // The last piece is clipped: 21 bytes in pieces of 5 end with one of 1. The loop does not stop
    // at Failed or TooLarge, so those must outlast the feeds that follow.
    for (std::size_t at = 0; at < body.size(); at += piece)
        status = feedInflate(stream, body.data() + at, std::min(piece, body.size() - at), out, maxOut);
    return status;
}

TEST(InflateStreamTest, AnyPiecesGiveTheTextAndTheEndOfTheStream) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{50}}) {
        std::string out;
        EXPECT_EQ(inflateInPieces(FIRST, piece, out), InflateStatus::Ended) << piece;
        EXPECT_EQ(out, FIRST_TEXT) << piece;
    }
}

TEST(InflateStreamTest, MembersOneAfterTheOtherAreOneText) {
    // The two members are 50 and 51 bytes long. Pieces of 50 end exactly between them, so the
    // stream must go on after a member's end; 101 hands over both in one call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{50}, std::size_t{101}}) {
        std::string out;
        EXPECT_EQ(inflateInPieces(FIRST + SECOND, piece, out), InflateStatus::Ended) << piece;
        EXPECT_EQ(out, FIRST_TEXT + SECOND_TEXT) << piece;
    }
}

TEST(InflateStreamTest, ACutOrDamagedStreamIsToldApart) {
    std::string out;
    // A cut stream is no failure yet: after 30 of 50 bytes it still waits for more.
    EXPECT_EQ(inflateInPieces(FIRST.substr(0, 30), 8, out), InflateStatus::Going);
    out.clear();
    std::string damaged = FIRST;
    // Both bytes lie behind gzip's fixed header of 10 bytes, so the damage is in the compressed
    // data.
    damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
    damaged[13] = static_cast<char>(damaged[13] ^ 0x55);
    EXPECT_EQ(inflateInPieces(damaged, 50, out), InflateStatus::Failed);
    out.clear();
    EXPECT_EQ(inflateInPieces("plain text, not gzip\n", 5, out), InflateStatus::Failed);
}

TEST(InflateStreamTest, TheBoundHoldsForTheInflatedText) {
    std::string out;
    EXPECT_EQ(inflateInPieces(FIRST, 50, out, 10), InflateStatus::TooLarge);
    EXPECT_LE(out.size(), 10u);
    out.clear();
    // The bound is inclusive: a text of exactly that size still ends well.
    EXPECT_EQ(inflateInPieces(FIRST, 50, out, FIRST_TEXT.size()), InflateStatus::Ended);
    EXPECT_EQ(out, FIRST_TEXT);
}

}  // namespace
