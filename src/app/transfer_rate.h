// How fast the bytes of an action arrive over the last few seconds, and how long its rest will take.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/dos/dos.h"

// The bytes that had arrived by a few moments of the action, at least a tenth of a second apart
// and reaching a few seconds back, so that one slow or fast read does not make the rate jump.
struct TransferRate {
    struct Sample {
        QUAD tick = 0;   // on the DOS clock, TICKS_PER_SECOND a second
        QUAD bytes = 0;  // arrived since the action began
    };
    std::deque<Sample> samples;  // oldest first
    QUAD firstTick = -1;         // of the action's first sample; -1 before it
};

// What the person is told; a part is absent until it means something.
struct TransferPace {
    std::optional<QUAD> bytesPerSecond;  // from the first second on
    std::optional<QUAD> secondsLeft;     // once the rate is above 0 and the bytes still to come are known
};

// Notes that arrived bytes of the action had come in by tick. A clock that went back (the date
// was set) starts the window afresh.
void noteArrivedBytes(TransferRate& rate, QUAD tick, QUAD arrived);
// The pace as of the last sample, with remaining bytes still to come (-1: not known).
TransferPace transferPace(const TransferRate& rate, QUAD remaining);

// "2.1 MB/s", "512 bytes/s".
std::string rateText(QUAD bytesPerSecond);
// "0:42 left", "12:05 left", "1:02:03 left".
std::string timeLeftText(QUAD seconds);
// The known parts joined by separator: "2.1 MB/s · 0:42 left", "2.1 MB/s", or "".
std::string paceText(const TransferPace& pace, const std::string& separator = " · ");
