// The DOS date and Delay, on the host clock or on the virtual clock of the tests.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_testing.h"
#include "platform/exec/event_pump.h"

namespace {

// Converts host time into a day, minute and tick date counted from 1 January 1978, and lets a task
// wait a number of ticks. DateStamp and Delay both ask one shared clock record first: while it is
// on, Delay moves its date forward and DateStamp returns that date, so neither reads the host
// clock. Otherwise DateStamp converts the realtime clock to local time and Delay waits on the
// steady clock.
constexpr LONG MINUTES_PER_DAY = 24 * 60;
constexpr LONG TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
// Short enough that windows redraw smoothly, long enough not to spin.
constexpr auto DELAY_SLICE = std::chrono::milliseconds(10);

// Days from 1 January 1970 to the given civil date (proleptic Gregorian calendar).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    year -= month <= 2;
    // Rounds down for negative years too: -1 gives era -1 and year 399 of it.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months run from March as 0, so April gives (153 + 2) / 5 = 31 days before it.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// Comes to 2922: eight years of 365 days plus the leap days of 1972 and 1976.
const long long DAYS_1970_TO_1978 = daysFromCivil(1978, 1, 1);

struct VirtualClock {
    bool on = false;
    struct DateStamp date;
    long long ticksWaited = 0;
    long long ticksSkipped = 0;  // by every Delay while the clock was on; never reset, so the up time only grows
};

VirtualClock& virtualClock() {
    static VirtualClock clock;
    return clock;
}

void advanceDate(struct DateStamp& date, long long ticks) {
    // Widened first, so the day count in ticks cannot overflow a LONG.
    long long total = (static_cast<long long>(date.ds_Days) * MINUTES_PER_DAY + date.ds_Minute) * TICKS_PER_MINUTE +
                      date.ds_Tick + ticks;
    total = std::max(total, 0LL);
    date.ds_Tick = static_cast<LONG>(total % TICKS_PER_MINUTE);
    long long minutes = total / TICKS_PER_MINUTE;
    date.ds_Minute = static_cast<LONG>(minutes % MINUTES_PER_DAY);
    date.ds_Days = static_cast<LONG>(minutes / MINUTES_PER_DAY);
}

}  // namespace

struct DateStamp dosDateFromHostTime(const struct timespec& when) {
    struct DateStamp date;
    std::tm local{};
    time_t seconds = when.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return date;
    long long days = daysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                   static_cast<unsigned>(local.tm_mday)) -
                     DAYS_1970_TO_1978;
    // Dates before 1978 cannot be told; they read as its first day.
    if (days < 0) return date;
    date.ds_Days = static_cast<LONG>(days);
    date.ds_Minute = local.tm_hour * 60 + local.tm_min;
    // tm_sec can be 60 in a leap second; the cap keeps the tick inside its minute.
    date.ds_Tick = std::min(local.tm_sec, 59) * TICKS_PER_SECOND +
                   static_cast<LONG>(when.tv_nsec / (1000000000L / TICKS_PER_SECOND));
    return date;
}

struct DateStamp* DateStamp(struct DateStamp* date) {
    if (date == nullptr) return nullptr;
    if (virtualClock().on) {
        *date = virtualClock().date;
        return date;
    }
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *date = dosDateFromHostTime(now);
    return date;
}

void Delay(LONG ticks) {
    if (ticks <= 0) return;
    if (virtualClock().on) {
        advanceDate(virtualClock().date, ticks);
        virtualClock().ticksWaited += ticks;
        virtualClock().ticksSkipped += ticks;
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(ticks) * 1000 / TICKS_PER_SECOND);
    for (;;) {
        if (EventPump pump = eventPump()) pump(false, 0);
        const auto now = Clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, DELAY_SLICE));
    }
}

void GetUpTime(struct TimeVal* dest) {
    if (dest == nullptr) return;
    // The host's monotonic clock counts from its boot; a Delay the virtual clock skipped counts as
    // waited, and the real waits (of a socket) count as they pass.
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long skippedMicroseconds = virtualClock().ticksSkipped * (1000000 / TICKS_PER_SECOND);
    const long long microseconds = static_cast<long long>(now.tv_nsec / 1000) + skippedMicroseconds % 1000000;
    dest->Seconds = static_cast<ULONG>(now.tv_sec + skippedMicroseconds / 1000000 + microseconds / 1000000);
    dest->Microseconds = static_cast<ULONG>(microseconds % 1000000);
}

void dosUseVirtualClock(bool on) {
    VirtualClock& clock = virtualClock();
    // Only the change from off to on takes the host's time; switching on again keeps date and
    // count.
    if (on && !clock.on) {
        struct timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        clock.date = dosDateFromHostTime(now);
        clock.ticksWaited = 0;
    }
    clock.on = on;
}

// Call it after switching the clock on, since that step overwrites the date.
void dosSetVirtualDate(const struct DateStamp& date) {
    virtualClock().date = date;
    virtualClock().ticksWaited = 0;
}

struct DateStamp dosVirtualDate() { return virtualClock().date; }

long long dosVirtualTicksWaited() { return virtualClock().ticksWaited; }
