// The chunked decoder's state machine.
//
// Grammar: body = *( size [ ext ] CR LF data CR LF ) "0" [ ext ] CR LF *( field CR LF ) CR LF
//          size = 1*HEXDIG, at most 7fffffff; ext = any bytes but CR; field = any bytes but CR
#include "http/chunked_decoder.h"

namespace {

// Sizes are signed 32-bit elsewhere in the transfer.
constexpr ULONG maxChunkSize = 0x7fffffffu;
// A size line with its extension, or the whole trailer, is a few bytes; anything longer is not a chunked body.
constexpr size_t maxSizeLineBytes = 64 * 1024;

}  // namespace

// Bytes above 0x7f fail all three range tests whether char is signed or not, so they give -1 too.
int hexDigitValue(char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// The caller feeds the rest of its input again from consumed onwards and checks the state after
// each call: once Done or Failed, nothing is consumed, so a loop on the input length alone would
// never end. The data pointer refers to the caller's own buffer, which must outlive its use.
ChunkedPiece feedChunked(ChunkedDecoder& decoder, const char* bytes, size_t length) {
    ChunkedPiece piece;
    decoder.chunkEnded = false;
    while (piece.consumed < length) {
        if (decoder.state == ChunkState::Done || decoder.state == ChunkState::Failed) break;
        if (decoder.state == ChunkState::Data) {
            const size_t available = length - piece.consumed;
            // With 10 bytes remaining and 4 in the input, 4 are handed out and the state stays
            // Data for the next call; with 50 in the input, only 10 are taken.
            const size_t take = available < decoder.remaining ? available : decoder.remaining;
            piece.data = bytes + piece.consumed;
            piece.dataLength = take;
            piece.consumed += take;
            decoder.remaining -= static_cast<ULONG>(take);
            if (decoder.remaining == 0) decoder.state = ChunkState::DataCR;
            return piece;
        }
        const char byte = bytes[piece.consumed++];
        switch (decoder.state) {
        case ChunkState::SizeStart: {
            const int digit = hexDigitValue(byte);
            decoder.lineBytes = 0;
            decoder.size = 0;
            if (digit < 0) {
                decoder.state = ChunkState::Failed;
                break;
            }
            decoder.size = static_cast<ULONG>(digit);
            decoder.state = ChunkState::SizeDigits;
            break;
        }
        case ChunkState::SizeDigits: {
            const int digit = hexDigitValue(byte);
            if (digit >= 0) {
                // Tested before multiplying, so the size cannot wrap: 7ffffff followed by f passes
                // and gives 7fffffff, while 8000000 followed by any digit fails.
                if (decoder.size > (maxChunkSize - static_cast<ULONG>(digit)) / 16) {
                    decoder.state = ChunkState::Failed;
                    break;
                }
                decoder.size = decoder.size * 16 + static_cast<ULONG>(digit);
            } else {
                decoder.state = byte == '\r' ? ChunkState::SizeLF : ChunkState::SizeRest;
            }
            break;
        }
        case ChunkState::SizeRest:
            if (byte == '\r') decoder.state = ChunkState::SizeLF;
            break;
        case ChunkState::SizeLF:
            if (byte != '\n') {
                decoder.state = ChunkState::Failed;
            } else if (decoder.size == 0) {
                decoder.lastChunk = true;
                // The trailer gets a fresh count, not what the size line left of it.
                decoder.lineBytes = 0;
                decoder.state = ChunkState::TrailerStart;
            } else {
                decoder.remaining = decoder.size;
                decoder.state = ChunkState::Data;
            }
            break;
        case ChunkState::DataCR:
            decoder.state = byte == '\r' ? ChunkState::DataLF : ChunkState::Failed;
            break;
        case ChunkState::DataLF:
            if (byte != '\n') {
                decoder.state = ChunkState::Failed;
                break;
            }
            decoder.state = ChunkState::SizeStart;
            decoder.chunkEnded = true;
            // Returns even with input left, because the next call clears chunkEnded and the caller
            // would miss this boundary.
            return piece;
        case ChunkState::TrailerStart:
            decoder.state = byte == '\r' ? ChunkState::TrailerEndLF : ChunkState::TrailerLine;
            break;
        case ChunkState::TrailerLine:
            if (byte == '\r') decoder.state = ChunkState::TrailerLineLF;
            break;
        case ChunkState::TrailerLineLF:
            decoder.state = byte == '\n' ? ChunkState::TrailerStart : ChunkState::Failed;
            break;
        case ChunkState::TrailerEndLF:
            decoder.state = byte == '\n' ? ChunkState::Done : ChunkState::Failed;
            break;
        // Handled before the switch; listed so that it names every state.
        case ChunkState::Data:
        case ChunkState::Done:
        case ChunkState::Failed:
            break;
        }
        // This looks at the state after the byte was handled, so the first size digit already
        // counts. In the trailer lastChunk keeps the count running across all its lines, so many
        // short fields reach the limit as one long field does.
        const bool inLine = decoder.state == ChunkState::SizeDigits || decoder.state == ChunkState::SizeRest ||
                            decoder.state == ChunkState::SizeLF || decoder.lastChunk;
        // Done is exempt, so the body's final LF cannot turn a complete body into a failed one.
        if (inLine && decoder.state != ChunkState::Done && ++decoder.lineBytes > maxSizeLineBytes)
            decoder.state = ChunkState::Failed;
    }
    return piece;
}
