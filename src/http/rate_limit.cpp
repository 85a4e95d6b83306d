// The rate limit's bucket, on the DOS clock so that tests run it on the virtual one.
#include "http/rate_limit.h"

#include <algorithm>

#include "http/transfer_limits.h"

namespace {

// The bucket holds at most this share of a second: a pause of the link cannot be made up for by
// a burst at full speed afterwards.
constexpr QUAD BURST_DIVISOR = 5;
constexpr QUAD READS_PER_SECOND = 20;
constexpr QUAD MAX_RATE = QUAD(1) << 40;  // a terabyte a second: more is no limit

}  // namespace

std::optional<QUAD> parseRate(std::string_view text) {
    if (text.empty()) return std::nullopt;
    QUAD multiplier = 1;
    switch (text.back()) {
    case 'k': case 'K': multiplier = 1024; break;
    case 'm': case 'M': multiplier = 1024 * 1024; break;
    case 'g': case 'G': multiplier = 1024 * 1024 * 1024; break;
    default: break;
    }
    if (multiplier != 1) text.remove_suffix(1);
    if (text.empty() || text.size() > 12) return std::nullopt;
    QUAD value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value == 0 || value > MAX_RATE / multiplier) return std::nullopt;
    return value * multiplier;
}

LONG readSizeUnder(const RateLimit& limit, LONG wanted) {
    if (limit.bytesPerSecond <= 0) return wanted;
    return static_cast<LONG>(std::clamp<QUAD>(limit.bytesPerSecond / READS_PER_SECOND, 1, wanted));
}

LONG ticksToWaitAfter(RateLimit& limit, QUAD bytes, QUAD nowTicks) {
    if (limit.bytesPerSecond <= 0) return 0;
    // Counted in fiftieths of a byte, a tick's share of a second, so that no tick's earnings are lost to rounding.
    const QUAD burst = std::max<QUAD>(limit.bytesPerSecond / BURST_DIVISOR, 1) * TICKS_PER_SECOND;
    // A clock set back starts the bucket afresh rather than waiting for the old time to come again.
    if (limit.lastTicks < 0 || nowTicks < limit.lastTicks) {
        limit.lastTicks = nowTicks;
        limit.allowance = burst;
    }
    limit.allowance = std::min(limit.allowance + (nowTicks - limit.lastTicks) * limit.bytesPerSecond, burst);
    limit.lastTicks = nowTicks;
    limit.allowance -= bytes * TICKS_PER_SECOND;
    if (limit.allowance >= 0) return 0;
    return static_cast<LONG>((-limit.allowance + limit.bytesPerSecond - 1) / limit.bytesPerSecond);
}

QUAD dosClockTicks() { return transferClock() * TICKS_PER_SECOND / 1000; }
