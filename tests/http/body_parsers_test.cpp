// The header block reader and the chunked decoder, fed whole, split at every byte, and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/chunked_decoder.h"
#include "http/header_block.h"

namespace {

// Feeds the same bytes to the two incremental HTTP readers in pieces of different sizes and
// demands the same result each time. readBlock drives the header reader with chosen cuts and
// decode drives the chunked decoder with a fixed piece size; both stop at Done or Failed and add
// up the bytes consumed. That sum shows where the reader stopped, which matters because the bytes
// behind it belong to the body or to the next answer.
struct BlockResult {
    HeaderBlockState state;
    size_t consumed;
    std::vector<std::string> statusAndLocation;
};

// Feeds the text in pieces cut at the given offsets.
BlockResult readBlock(const std::string& text, const std::vector<size_t>& cuts) {
    HeaderBlockReader reader;
    HeaderList headers;
    size_t consumed = 0;
    size_t from = 0;
    // The cuts must ascend and lie within the text, as end - from is unsigned. The text's size is
    // added so that the last piece reaches the end.
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    for (size_t end : ends) {
        const size_t used = feedHeaderBlock(reader, text.data() + from, end - from, headers);
        consumed += used;
        from = end;
        // Later pieces are not offered once the reader has finished, so consumed stops at the end
        // of the block.
        if (reader.state == HeaderBlockState::Done || reader.state == HeaderBlockState::Failed) break;
    }
    BlockResult result{reader.state, consumed, {}};
    // Walks the linked list and copies the texts of two kinds, enough to compare one run with
    // another.
    for (HeaderField* field = headers.first; field; field = field->next) {
        if (field->kind == HeaderKind::Status || field->kind == HeaderKind::Location)
            result.statusAndLocation.push_back(field->text);
    }
    return result;
}

TEST(HeaderBlockTest, EverySplitPointGivesTheSameLinesAndStopsAtTheBody) {
    // The lone LF in Location and the lone CR in X are no line ends: Location must come out as
    // "/a\nb", and the block must still end at the empty line.
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: /a\nb\r\nX: y\rz\r\n\r\n";
    const std::string text = head + "BODY";
    const BlockResult whole = readBlock(text, {});
    ASSERT_EQ(whole.state, HeaderBlockState::Done);
    EXPECT_EQ(whole.consumed, head.size());
    EXPECT_EQ(whole.statusAndLocation, (std::vector<std::string>{"302", "/a\nb"}));
    // Two pieces with the cut at every position, also between CR and LF and inside the body.
    for (size_t cut = 1; cut < text.size(); ++cut) {
        const BlockResult split = readBlock(text, {cut});
        EXPECT_EQ(split.state, HeaderBlockState::Done) << cut;
        EXPECT_EQ(split.consumed, head.size()) << cut;
        EXPECT_EQ(split.statusAndLocation, whole.statusAndLocation) << cut;
    }
    // The hardest split: the reader sees one byte a call and must keep all it knows in its state.
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < text.size(); ++cut) everyByte.push_back(cut);
    EXPECT_EQ(readBlock(text, everyByte).statusAndLocation, whole.statusAndLocation);
}

TEST(HeaderBlockTest, FailsOnALineOrABlockBeyondTheLimit) {
    // A single line that goes over the limit by itself.
    const std::string longLine = "HTTP/1.1 200 OK\r\nX: " + std::string(maxHeaderBytes, 'a') + "\r\n\r\n";
    EXPECT_EQ(readBlock(longLine, {}).state, HeaderBlockState::Failed);
    // Short lines that pass the limit just in total, so the whole block must be counted too.
    std::string manyLines = "HTTP/1.1 200 OK\r\n";
    while (manyLines.size() <= maxHeaderBytes) manyLines += "X-Filler: 0123456789012345678901234567890123456789\r\n";
    EXPECT_EQ(readBlock(manyLines + "\r\n", {}).state, HeaderBlockState::Failed);
}

struct ChunkedResult {
    ChunkState state;
    std::string data;
    size_t consumed;
    int chunkEnds;
};

// Returns the joined data, the final state and how many calls reported the end of a chunk.
ChunkedResult decode(const std::string& body, size_t pieceSize) {
    ChunkedDecoder decoder;
    ChunkedResult result{ChunkState::SizeStart, "", 0, 0};
    for (size_t from = 0; from < body.size(); from += pieceSize) {
        const size_t length = std::min(pieceSize, body.size() - from);
        size_t used = 0;
        // A call may use up just part of the piece, so the rest is offered again until the piece
        // is spent or the decoder has finished.
        while (used < length && decoder.state != ChunkState::Done && decoder.state != ChunkState::Failed) {
            const ChunkedPiece piece = feedChunked(decoder, body.data() + from + used, length - used);
            used += piece.consumed;
            if (piece.data) result.data.append(piece.data, piece.dataLength);
            // The flag is read after each call, so a chunk spread over many calls must raise it
            // once.
            if (decoder.chunkEnded) ++result.chunkEnds;
        }
        result.consumed += used;
        if (decoder.state == ChunkState::Done || decoder.state == ChunkState::Failed) break;
    }
    result.state = decoder.state;
    return result;
}

TEST(ChunkedDecoderTest, EveryPieceSizeGivesTheSameDataAndStopsBehindTheTrailer) {
    // Three chunks of 5, 6 and 1A = 26 bytes, 37 in all; the second has an extension and the third
    // blanks behind its size.
    const std::string chunks = "5\r\nHello\r\n6;name=value\r\n, worl\r\n1A  \r\nabcdefghijklmnopqrstuvwxyz\r\n";
    for (const std::string trailer : {"0\r\n\r\n", "0;last\r\nExpires: never\r\nX-Sum: 1\r\n\r\n"}) {
        const std::string framed = chunks + trailer;
        const std::string body = framed + "NEXT";
        for (size_t pieceSize = 1; pieceSize <= body.size(); ++pieceSize) {
            const ChunkedResult result = decode(body, pieceSize);
            EXPECT_EQ(result.state, ChunkState::Done) << pieceSize;
            EXPECT_EQ(result.data, "Hello, worlabcdefghijklmnopqrstuvwxyz") << pieceSize;
            EXPECT_EQ(result.consumed, framed.size()) << "the next answer begins behind the trailer, " << pieceSize;
            // Three and not four: the zero chunk does not count as an ended chunk.
            EXPECT_EQ(result.chunkEnds, 3) << pieceSize;
        }
    }
}

TEST(ChunkedDecoderTest, TheDataAreWholeAtTheZeroChunkBeforeTheTrailerEnds) {
    ChunkedDecoder decoder;
    // Breaks off in the middle of a trailer line, behind the zero chunk.
    const std::string body = "3\r\nabc\r\n0\r\nExpires: ne";
    size_t used = 0;
    while (used < body.size()) used += feedChunked(decoder, body.data() + used, body.size() - used).consumed;
    // lastChunk is set while the state is still short of Done, so a caller can know that the data
    // are whole without waiting for the trailer.
    EXPECT_TRUE(decoder.lastChunk);
    EXPECT_NE(decoder.state, ChunkState::Done);
    EXPECT_NE(decoder.state, ChunkState::Failed);
}

TEST(ChunkedDecoderTest, RefusesMalformedFramingAndOversizedChunks) {
    const char* malformed[] = {
        "zz\r\n",                 // no hexadecimal digit
        " 5\r\nHello\r\n0\r\n",   // a blank before the size
        "\r\n",                   // an empty size line
        "FFFFFFFF\r\n",           // negative as a signed size
        "80000000\r\n",           // above 2^31-1
        "123456789\r\n",          // nine digits
        "5\r\nHelloXY0\r\n",      // no CR LF behind the data
        "5\r\nHello\rX",          // CR without LF behind the data
        "5\rX",                   // CR without LF in the size line
        "0\r\nX: y\rZ",           // CR without LF in the trailer
        "0\r\n\rX",               // CR without LF at the end of the trailer
    };
    // 1 << 20 is larger than any of these bodies, so each arrives in one piece.
    for (const char* body : malformed) EXPECT_EQ(decode(body, 1 << 20).state, ChunkState::Failed) << body;
    // The extension and the trailer below are well formed; their length alone must make the
    // decoder fail.
    const std::string longExtension = "5;" + std::string(70000, 'x') + "\r\nHello\r\n0\r\n";
    EXPECT_EQ(decode(longExtension, 1 << 20).state, ChunkState::Failed);
    const std::string longTrailer = "0\r\n" + std::string(70000, 'x') + "\r\n\r\n";
    EXPECT_EQ(decode(longTrailer, 1 << 20).state, ChunkState::Failed);
    // 7fffffff is 2147483647, the largest size accepted, one below the refused 80000000. Just
    // three bytes have come, so the decoder still waits for data.
    EXPECT_EQ(decode("7fffffff\r\nabc", 1 << 20).state, ChunkState::Data);
}

}  // namespace
