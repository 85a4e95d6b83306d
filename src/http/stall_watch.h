// The watch on a body's rate that tells a stall: fewer bytes than a minimum rate over a window.
#pragma once

#include <deque>

#include "platform/dos/dos.h"

struct StallWatch {
    // The bytes that had arrived by a moment (transferClock milliseconds).
    struct Mark {
        QUAD at = 0;
        QUAD bytes = 0;
    };
    LONG minimumBytesPerSecond = 0;  // 0 watches nothing
    LONG windowMilliseconds = 0;
    std::deque<Mark> marks;          // oldest first, at least an eighth of a window apart
    QUAD bytes = 0;                  // arrived since the watch began
};

// A watch that begins at now, holding the body to minimumBytesPerSecond averaged over windowMilliseconds.
StallWatch startStallWatch(QUAD now, LONG minimumBytesPerSecond, LONG windowMilliseconds);
// Counts the bytes that arrived by now; true when the body has stalled: since a moment at least a
// window ago, fewer bytes arrived than the minimum rate brings in a window.
bool bodyStalled(StallWatch& watch, QUAD now, QUAD arrived);
