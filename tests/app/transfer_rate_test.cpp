// The rate and time left of an action: the record fed with (tick, bytes), its words, and the pace
// that a transfer's progress reports on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app_context.h"
#include "app/transfer_progress.h"
#include "app/transfer_rate.h"
#include "platform/dos/dos_testing.h"

namespace {

using Feeds = std::vector<std::pair<QUAD, QUAD>>;  // (tick, bytes arrived so far)

// Feeds every 5 ticks from tick from to tick to, at bytesPerTick, starting at bytes.
void steady(Feeds& feeds, QUAD from, QUAD to, QUAD bytesPerTick) {
    QUAD bytes = feeds.empty() ? 0 : feeds.back().second;
    QUAD tick = feeds.empty() ? from : feeds.back().first;
    for (tick += 5; tick <= to; tick += 5) {
        bytes += 5 * bytesPerTick;
        feeds.emplace_back(tick, bytes);
    }
}

Feeds steadyFeeds(QUAD seconds, QUAD bytesPerTick) {
    Feeds feeds{{0, 0}};
    steady(feeds, 0, seconds * TICKS_PER_SECOND, bytesPerTick);
    return feeds;
}

TEST(TransferRateTest, ThePaceFollowsTheLastFewSecondsAndSaysNothingBeforeItMeansSomething) {
    // 2,000 bytes a tick are 100,000 bytes a second.
    Feeds fastThenSlow = steadyFeeds(10, 2000);
    steady(fastThenSlow, 0, 20 * TICKS_PER_SECOND, 200);
    Feeds stalled = steadyFeeds(3, 2000);
    steady(stalled, 0, 10 * TICKS_PER_SECOND, 0);
    Feeds bursts{{0, 0}};
    for (QUAD second = 1; second <= 8; ++second) {
        bursts.emplace_back(second * TICKS_PER_SECOND - 1, (second - 1) * 100000);
        bursts.emplace_back(second * TICKS_PER_SECOND, second * 100000);  // a second's bytes in one read
    }
    Feeds clockSetBack = steadyFeeds(5, 2000);
    clockSetBack.emplace_back(100, 600000);
    clockSetBack.emplace_back(130, 650000);
    const struct {
        const char* name;
        Feeds feeds;
        QUAD remaining;
        std::string text;
    } cases[] = {
        {"nothing yet", {}, 1000, ""},
        {"one feed", {{10, 5000}}, 1000, ""},
        {"within the first second", {{0, 0}, {25, 50000}, {45, 90000}}, 100000, ""},
        {"steady", steadyFeeds(3, 2000), 1000000, "100.0 KB/s · 0:10 left"},
        {"steady, the rest not known", steadyFeeds(3, 2000), -1, "100.0 KB/s"},
        {"nothing left", steadyFeeds(3, 2000), 0, "100.0 KB/s · 0:00 left"},
        {"a part of a second rounds up", steadyFeeds(3, 2000), 150001, "100.0 KB/s · 0:02 left"},
        {"hours", steadyFeeds(2, 20), 3723000, "1.0 KB/s · 1:02:03 left"},
        {"slower for the last five seconds", fastThenSlow, 100000, "10.0 KB/s · 0:10 left"},
        {"stalled", stalled, 100000, "0 bytes/s"},
        {"bursts are smoothed", bursts, 200000, "100.0 KB/s · 0:02 left"},
        {"a clock set back starts afresh", clockSetBack, 1000, ""},
    };
    for (const auto& c : cases) {
        TransferRate rate;
        for (const auto& [tick, bytes] : c.feeds) noteArrivedBytes(rate, tick, bytes);
        EXPECT_EQ(paceText(transferPace(rate, c.remaining)), c.text) << c.name;
        EXPECT_LE(rate.samples.size(), 5u * 10u + 2u) << c.name << ": the window keeps a few samples a second";
    }
}

TEST(TransferRateTest, TheTimeLeftReadsAsAClock) {
    const std::pair<QUAD, const char*> times[] = {
        {0, "0:00 left"}, {42, "0:42 left"}, {60, "1:00 left"}, {725, "12:05 left"}, {3600, "1:00:00 left"}, {3723, "1:02:03 left"}};
    for (const auto& [seconds, text] : times) EXPECT_EQ(timeLeftText(seconds), text);
    EXPECT_EQ(rateText(2100000), "2.1 MB/s");
    EXPECT_EQ(rateText(512), "512 bytes/s");
    EXPECT_EQ(paceText(TransferPace{2100000, 42}, "  "), "2.1 MB/s  0:42 left");
}

// Records the paces a transfer's progress reports.
struct PaceRecorder : Reporter {
    std::vector<std::string> paces;
    void showStatus(const std::string&) override {}
    bool showProgress(QUAD, QUAD) override { return false; }
    void showPace(const TransferPace& pace) override { paces.push_back(paceText(pace)); }
    void showOutcome(const Outcome&) override {}
    void fileOutcome(const Outcome&) override {}
    void entryChanged(RepoEntry&) override {}
    void releasingEntries() override {}
    void treeChanged() override {}
};

class TransferPaceTest : public testing::Test {
protected:
    TransferPaceTest() {
        dosUseVirtualClock(true);
        app.reporter = &recorder;
    }
    ~TransferPaceTest() override { dosUseVirtualClock(false); }

    // A read every tenth of a second bringing bytesPerRead, for seconds, of a transfer that stood at current.
    QUAD transfer(QUAD current, QUAD seconds, QUAD bytesPerRead) {
        for (QUAD read = 0; read < seconds * 10; ++read) {
            Delay(TICKS_PER_SECOND / 10);
            current += bytesPerRead;
            reportTransferProgress(&app, current, -1);
        }
        return current;
    }

    AppContext app;
    PaceRecorder recorder;
};

TEST_F(TransferPaceTest, ABatchIsTimedOverTheBytesThatArriveAndNotOverTheGaugesJumps) {
    // Four files of 1,000,000 bytes at 100,000 bytes a second; the second fails at once and its
    // share of the gauge passes, which is no byte that arrived.
    app.action = ActionProgress{0, 4000000};
    app.sizeHint = 1000000;
    transfer(0, 10, 10000);
    reportTransferProgress(&app, 100, 100);
    app.action.doneBefore += 1000000;
    app.action.doneBefore += 1000000;  // the failed file
    // The third file resumes a partial file of 400,000 bytes: those came earlier.
    app.resumedFrom = 400000;
    transfer(400000, 3, 10000);
    ASSERT_FALSE(recorder.paces.empty());
    EXPECT_EQ(recorder.paces.front(), "100.0 KB/s · 0:39 left");
    EXPECT_EQ(app.action.arrived, 1300000);
    // Told every half second: the last, half a second before the end, had 1,350,000 bytes to go.
    EXPECT_EQ(recorder.paces.back(), "100.0 KB/s · 0:14 left");
    const auto repeated = std::adjacent_find(recorder.paces.begin(), recorder.paces.end());
    EXPECT_EQ(repeated, recorder.paces.end()) << "a pace is told only when its words change";
}

TEST_F(TransferPaceTest, ATransferWhoseSizeWasAGuessHasARateButNoTimeLeft) {
    app.sizeHint = 1000;
    transfer(0, 3, 10000);
    ASSERT_FALSE(recorder.paces.empty());
    EXPECT_EQ(recorder.paces.back(), "100.0 KB/s");
}

}  // namespace
