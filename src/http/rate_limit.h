// A cap on the bytes a second that the program's downloads take together, as curl's --limit-rate.
#pragma once

#include <optional>
#include <string_view>

#include "platform/dos/dos.h"

// A bucket that fills at the limit and that every byte received empties; a read waits while it
// is in debt, so the average over a transfer or a batch stays at the limit.
struct RateLimit {
    QUAD bytesPerSecond = 0;  // 0: no limit
    QUAD lastTicks = -1;      // the DOS clock when the bucket was filled last, -1 before the first read
    QUAD allowance = 0;       // fiftieths of bytes that may still arrive before a wait; below 0 a debt
};

// "500K", "2M", "1G" (1024-based, as curl) or plain bytes a second, at least 1; none otherwise.
std::optional<QUAD> parseRate(std::string_view text);
// The most a single read may ask for under the limit: about a twentieth of a second's worth,
// so that the waits stay short and even; wanted when there is no limit.
LONG readSizeUnder(const RateLimit& limit, LONG wanted);
// Counts bytes just received at nowTicks (DOS ticks); the ticks to wait before the next read.
LONG ticksToWaitAfter(RateLimit& limit, QUAD bytes, QUAD nowTicks);
// The platform's up time in ticks: unlike the date, never set back, and virtual in the tests.
QUAD dosClockTicks();
