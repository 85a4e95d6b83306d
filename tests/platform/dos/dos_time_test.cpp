// The DOS date in local time, and Delay on the virtual clock and with the event pump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_testing.h"
#include "platform/exec/event_pump.h"

namespace {

class FixedZone {
public:
    explicit FixedZone(const char* zone) {
        // The third argument lets this zone replace a TZ already set. The C library may keep the
        // old zone until tzset runs, so each change of TZ is followed by it.
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FixedZone() {
        unsetenv("TZ");
        tzset();
    }
};

// The zone is one hour ahead of UTC in winter and two in summer, so 1978 begins locally at
// 252460800 - 3600 = 252457200. Ticks count fiftieths of a second within the minute: 7.5 seconds
// give 7 * 50 + 25 = 375.
TEST(DosTime, HostTimesBecomeLocalDays) {
    FixedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        time_t utcSeconds;
        long nanoseconds;
        LONG days, minute, tick;
    } cases[] = {
        {252457200, 0, 0, 0, 0},                       // 1978-01-01 00:00 local
        {1207000800, 0, 11048, 0, 0},                  // 2008-04-01 00:00 local (summer time)
        {1207000800 + 13 * 3600 + 5 * 60 + 7, 500000000, 11048, 13 * 60 + 5, 7 * 50 + 25},
        {1207000799, 0, 11047, 23 * 60 + 59, 59 * 50},  // the last second of 31 March 2008
    };
    for (const Case& c : cases) {
        struct DateStamp date = dosDateFromHostTime({c.utcSeconds, c.nanoseconds});
        EXPECT_EQ(date.ds_Days, c.days) << c.utcSeconds;
        EXPECT_EQ(date.ds_Minute, c.minute) << c.utcSeconds;
        EXPECT_EQ(date.ds_Tick, c.tick) << c.utcSeconds;
    }
}

TEST(DosTime, DateStampReadsTheHostClockInLocalTime) {
    FixedZone zone("UTC0");
    struct DateStamp date;
    EXPECT_EQ(DateStamp(&date), &date);
    // 252460800 is 1 January 1978 in Unix seconds; with UTC as the local zone, whole days are a
    // plain division.
    const long long expectedDays = (std::time(nullptr) - 252460800LL) / 86400;
    // Midnight may pass between the two clock readings, hence the tolerance of one day.
    EXPECT_NEAR(date.ds_Days, expectedDays, 1);
    EXPECT_LT(date.ds_Minute, 1440);
    EXPECT_LT(date.ds_Tick, 3000);
}

// The waits add up to 505 ticks: 2990 + 505 = 3495, which is one minute of 3000 and 495 left over.
// That minute is the day's 1440th, so the date rolls over to day 11049, minute 0.
TEST(DosTime, DelayAdvancesTheVirtualClockWithoutSleeping) {
    dosUseVirtualClock(true);
    struct DateStamp start;
    start.ds_Days = 11048;
    start.ds_Minute = 1439;
    start.ds_Tick = 2990;
    dosSetVirtualDate(start);
    Delay(5);
    Delay(500);
    Delay(0);
    EXPECT_EQ(dosVirtualTicksWaited(), 505);
    struct DateStamp now;
    DateStamp(&now);
    EXPECT_EQ(now.ds_Days, 11049);
    EXPECT_EQ(now.ds_Minute, 0);
    EXPECT_EQ(now.ds_Tick, 495);
    EXPECT_EQ(dosVirtualDate().ds_Tick, 495);
    // The switch outlasts the test, and RealDelayKeepsPumpingEvents needs real waiting.
    dosUseVirtualClock(false);
}

long long upTimeMicroseconds() {
    struct TimeVal now;
    GetUpTime(&now);
    EXPECT_LT(now.Microseconds, 1000000u);
    // Widened before multiplying, since 32 bits would overflow after some 4294 seconds.
    return static_cast<long long>(now.Seconds) * 1000000 + now.Microseconds;
}

TEST(DosTime, TheUpTimeCountsWhatTheVirtualClockSkippedAndNeverGoesBack) {
    const long long before = upTimeMicroseconds();
    dosUseVirtualClock(true);
    // Setting the date moves neither the up time nor what Delay adds to it.
    const struct DateStamp epoch;
    dosSetVirtualDate(epoch);
    Delay(30 * TICKS_PER_SECOND);
    Delay(1);
    const long long skipped = upTimeMicroseconds() - before;
    // 1501 ticks of 20 ms are 30.02 seconds; had Delay slept as well, the difference would be near
    // 60.
    EXPECT_GE(skipped, 30'020'000);
    EXPECT_LT(skipped, 40'000'000) << "a skipped Delay is not waited for real";
    dosUseVirtualClock(false);
    EXPECT_GE(upTimeMicroseconds() - before, skipped) << "switching the virtual clock off keeps the time it skipped";
}

int pumpCalls = 0;
bool pumpBlocked = false;
void countingPump(bool block, int timeoutMs) {
    ++pumpCalls;
    // Once set it stays set, so a single blocking call among many is still caught.
    pumpBlocked = pumpBlocked || block;
}

TEST(DosTime, RealDelayKeepsPumpingEvents) {
    pumpCalls = 0;
    setEventPump(countingPump);
    Delay(5);
    setEventPump(nullptr);
    // A slice is at most 10 ms, so a 100 ms delay pumps several times, never blocking.
    EXPECT_GE(pumpCalls, 2);
    EXPECT_FALSE(pumpBlocked);
}

}  // namespace
