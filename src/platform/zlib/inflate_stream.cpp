// The gzip stream's inflation: zlib's z_stream, fed from the body and emptied into the text.
#include "platform/zlib/inflate_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

struct InflateState {
    z_stream zlib{};
};

void InflateStateRelease::operator()(InflateState* state) const {
    inflateEnd(&state->zlib);
    delete state;
}

namespace {

// zlib's windowBits for a gzip wrapper only: the largest window, plus 16.
constexpr int GZIP_WINDOW_BITS = MAX_WBITS + 16;
constexpr std::size_t OUTPUT_PIECE_BYTES = 64 * 1024;

}  // namespace

void startInflate(InflateStream& stream) {
    auto state = std::make_unique<InflateState>();
    stream.status = InflateStatus::Failed;
    if (inflateInit2(&state->zlib, GZIP_WINDOW_BITS) != Z_OK) return;
    stream.state.reset(state.release());
    stream.status = InflateStatus::Going;
}

InflateStatus feedInflate(InflateStream& stream, const char* bytes, std::size_t length, std::string& out,
                          std::size_t maxOut) {
    if (!stream.state || length == 0) return stream.status;
    z_stream& zlib = stream.state->zlib;
    // Bytes after the end of a member are the next member of the same text (RFC 1952, 2.2).
    if (stream.status == InflateStatus::Ended && inflateReset(&zlib) == Z_OK) stream.status = InflateStatus::Going;
    if (stream.status != InflateStatus::Going) return stream.status;
    while (length > 0 && stream.status == InflateStatus::Going) {
        // zlib counts its input in 32 bits.
        const std::size_t piece = std::min<std::size_t>(length, std::numeric_limits<uInt>::max());
        zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        zlib.avail_in = static_cast<uInt>(piece);
        // Each round gives zlib a piece of room; a full one may leave more text to come out.
        do {
            const std::size_t before = out.size();
            if (before >= maxOut) {
                stream.status = InflateStatus::TooLarge;
                break;
            }
            const std::size_t room = std::min(OUTPUT_PIECE_BYTES, maxOut - before);
            out.resize(before + room);
            zlib.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            zlib.avail_out = static_cast<uInt>(room);
            const int result = inflate(&zlib, Z_NO_FLUSH);
            out.resize(before + room - zlib.avail_out);
            if (result == Z_STREAM_END) {
                const bool nextMember = zlib.avail_in > 0;
                if (!nextMember) stream.status = InflateStatus::Ended;
                if (nextMember && inflateReset(&zlib) != Z_OK) stream.status = InflateStatus::Failed;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Z_BUF_ERROR only says that this piece is used up.
                stream.status = InflateStatus::Failed;
            }
        } while (stream.status == InflateStatus::Going && (zlib.avail_out == 0 || zlib.avail_in > 0));
        bytes += piece;
        length -= piece;
    }
    return stream.status;
}
