// A gzip stream inflated piece by piece as it arrives, over zlib.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct InflateState;
// Releases zlib's state of the stream.
struct InflateStateRelease {
    void operator()(InflateState* state) const;
};

enum class InflateStatus {
    Going,     // more of the stream is due
    Ended,     // the last gzip member so far ended; further bytes begin another
    Failed,    // not gzip, a damaged stream, or no memory
    TooLarge,  // the inflated text would pass the bound
};

struct InflateStream {
    std::unique_ptr<InflateState, InflateStateRelease> state;
    InflateStatus status = InflateStatus::Going;
};

// Prepares a stream for a gzip body; its status is Failed when zlib cannot be had.
void startInflate(InflateStream& stream);
// Inflates length bytes of the body, appending the text to out, which never grows past maxOut
// bytes; the stream's status after them. Once it Failed or was TooLarge, further bytes change nothing.
InflateStatus feedInflate(InflateStream& stream, const char* bytes, std::size_t length, std::string& out,
                          std::size_t maxOut);
