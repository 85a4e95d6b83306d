// The watch on a body's rate that tells a stall.
#include "http/stall_watch.h"

#include <algorithm>

StallWatch startStallWatch(QUAD now, LONG minimumBytesPerSecond, LONG windowMilliseconds) {
    StallWatch watch;
    watch.minimumBytesPerSecond = minimumBytesPerSecond;
    watch.windowMilliseconds = windowMilliseconds;
    watch.marks.push_back({now, 0});
    return watch;
}

bool bodyStalled(StallWatch& watch, QUAD now, QUAD arrived) {
    watch.bytes += arrived;
    if (watch.minimumBytesPerSecond <= 0 || watch.windowMilliseconds <= 0 || watch.marks.empty()) return false;
    const QUAD window = watch.windowMilliseconds;
    // Marks an eighth of a window apart keep the stretch looked at below nine eighths of a window,
    // and their number below ten.
    if (now - watch.marks.back().at >= std::max<QUAD>(window / 8, 1)) watch.marks.push_back({now, watch.bytes});
    while (watch.marks.size() > 1 && watch.marks[1].at <= now - window) watch.marks.pop_front();
    const StallWatch::Mark& oldest = watch.marks.front();
    if (now - oldest.at < window) return false;
    return (watch.bytes - oldest.bytes) * 1000 < static_cast<QUAD>(watch.minimumBytesPerSecond) * window;
}
