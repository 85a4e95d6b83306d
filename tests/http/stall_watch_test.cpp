// The watch on a body's rate: which patterns of arrival stall it, and when, on a clock of its own.
#include <gtest/gtest.h>

#include <vector>

#include "http/stall_watch.h"

namespace {

// bytes arrive every everyMs for durationMs.
struct Phase {
    QUAD durationMs;
    QUAD bytes;
    QUAD everyMs = STEP_MS;
    static constexpr QUAD STEP_MS = 50;
};

// When the watch first tells a stall, looked at every 50 ms as the receive loop does; -1 for never.
QUAD firstStall(const std::vector<Phase>& phases, LONG bytesPerSecond = 1000, LONG windowMs = 1000) {
    StallWatch watch = startStallWatch(0, bytesPerSecond, windowMs);
    QUAD now = 0;
    for (const Phase& phase : phases) {
        for (QUAD spent = Phase::STEP_MS; spent <= phase.durationMs; spent += Phase::STEP_MS) {
            now += Phase::STEP_MS;
            if (bodyStalled(watch, now, now % phase.everyMs == 0 ? phase.bytes : 0)) return now;
        }
    }
    return -1;
}

TEST(StallWatchTest, ABodyBelowTheRateOverAWindowStallsAndOneAboveItNever) {
    const struct {
        const char* name;
        std::vector<Phase> phases;
        QUAD stall;
    } cases[] = {
        {"twice the rate", {{5000, 100}}, -1},
        {"a tenth above the rate", {{5000, 55}}, -1},
        {"a tenth below the rate", {{5000, 45}}, 1000},
        {"a byte at every look", {{5000, 1}}, 1000},
        {"nothing at all", {{5000, 0}}, 1000},
        {"bursts that keep the average", {{5000, 700, 500}}, -1},
        {"a pause at the start, then fast", {{400, 0}, {4600, 100}}, -1},
        // The window slides: what came fast earlier does not carry a trickle for long.
        {"fast, then nothing", {{1000, 100}, {4000, 0}}, 1600},
        {"fast, then a trickle", {{3000, 100}, {4000, 2}}, 3550},
    };
    for (const auto& c : cases) EXPECT_EQ(firstStall(c.phases), c.stall) << c.name;
}

TEST(StallWatchTest, AWatchWithoutARateNeverStalls) {
    EXPECT_EQ(firstStall({{5000, 0}}, 0, 1000), -1);
    EXPECT_EQ(firstStall({{5000, 0}}, 1000, 0), -1);
}

TEST(StallWatchTest, ItsMarksStayFewHoweverLongTheBody) {
    StallWatch watch = startStallWatch(0, 1000, 60000);
    for (QUAD now = 10; now <= 3600 * 1000; now += 10) ASSERT_FALSE(bodyStalled(watch, now, 100));
    EXPECT_LE(watch.marks.size(), 10u);
}

}  // namespace
