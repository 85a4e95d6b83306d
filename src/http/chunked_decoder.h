// The decoder of chunked transfer coding: one state record and a feed function, for input split at any byte.
#pragma once

#include <cstddef>

#include "platform/dos/dos.h"

enum class ChunkState : UBYTE {
    SizeStart,   // the first byte of a size line: a hexadecimal digit, else Failed
    SizeDigits,  // further digits; CR goes to SizeLF, any other byte to SizeRest
    SizeRest,    // a chunk extension or blanks, skipped up to CR
    SizeLF,      // LF: to Data, or to TrailerStart after the zero chunk
    Data,        // size bytes of data, handed out as they come
    DataCR,      // the CR behind the data
    DataLF,      // the LF behind the data: the chunk has ended, back to SizeStart
    TrailerStart,  // a trailer line's first byte: CR goes to TrailerEndLF, anything else to TrailerLine
    TrailerLine,   // a trailer field, skipped up to CR
    TrailerLineLF, // the LF that ends a trailer field: back to TrailerStart
    TrailerEndLF,  // the LF of the empty line that ends the body: to Done
    Done,        // the body has been read to its last byte; nothing more is consumed
    Failed,      // malformed framing, a size beyond 2^31-1, or a trailer beyond its limit
};

struct ChunkedDecoder {
    ChunkState state = ChunkState::SizeStart;
    ULONG size = 0;          // the size of the current chunk
    ULONG remaining = 0;     // its data bytes still to come
    size_t lineBytes = 0;    // the bytes of the current size line, bounded
    bool chunkEnded = false; // the last feed ended at the end of a chunk
    bool lastChunk = false;  // the zero chunk has been read: the data are whole, the trailer may follow
};

struct ChunkedPiece {
    size_t consumed = 0;            // input bytes used, the data included
    const char* data = nullptr;     // chunk data within the input, or null
    size_t dataLength = 0;
};

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), or -1 for any other byte.
int hexDigitValue(char byte);

// Consumes input until it has a run of chunk data (the last thing consumed), a chunk has ended,
// the body is complete (trailer included) or malformed, or the input is used up.
ChunkedPiece feedChunked(ChunkedDecoder& decoder, const char* bytes, size_t length);
