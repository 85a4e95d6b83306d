// The reader of a response's header block: splits arriving bytes into CR LF lines up to the blank line.
#pragma once

#include <cstddef>
#include <string>

#include "http/header_list.h"

// A line or a whole block beyond this is not a header block any server of ours sends.
constexpr size_t maxHeaderBytes = 64 * 1024;

enum class HeaderBlockState : UBYTE {
    Line,     // collecting a line; CR goes to AfterCR
    AfterCR,  // LF ends the line (an empty line ends the block); anything else keeps the CR in the line
    Done,     // the blank line has been read; nothing more is consumed
    Failed,   // a line or the block was too long, the first line no status line, or a kept header folded
};

struct HeaderBlockReader {
    HeaderBlockState state = HeaderBlockState::Line;
    std::string line;        // the bytes of the current line so far
    size_t blockBytes = 0;   // bytes consumed since the reader was made, the line ends included
    bool statusLineRead = false;  // the block's first line, which must be a status line, is behind
    bool lastLineKept = false;    // the line before was one of the recognised headers
};

// Starts the next header block (after an interim response); the byte count goes on, so that the
// interim responses and the final one share one limit.
void restartHeaderBlock(HeaderBlockReader& reader);
// Consumes bytes until the block ends or the input runs out, handing the first line to
// parseStatusLine and each further complete line to parseHeaderLine with headers; returns the
// count consumed. The bytes behind the blank line stay
// unconsumed: they begin the body.
size_t feedHeaderBlock(HeaderBlockReader& reader, const char* bytes, size_t length, HeaderList& headers);
