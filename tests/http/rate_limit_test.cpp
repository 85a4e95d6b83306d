// The rate limit: its setting, its bucket, and a download that keeps to it on the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "app/app_context.h"
#include "http/download_jobs.h"
#include "http/rate_limit.h"
#include "platform/dos/dos_testing.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

TEST(RateLimitTest, ReadsBytesKilobytesMegabytesAndGigabytes) {
    const struct {
        const char* text;
        std::optional<QUAD> rate;
    } cases[] = {
        {"800", 800},
        {"500K", 500 * 1024},
        {"500k", 500 * 1024},
        {"2M", 2 * 1024 * 1024},
        {"1G", QUAD(1) << 30},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"5 K", std::nullopt},
        {"-5K", std::nullopt},
        {"1.5M", std::nullopt},
        {"5T", std::nullopt},
        {"99999999999999G", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRate(c.text), c.rate);
    }
}

TEST(RateLimitTest, TheWaitsHoldTheAverageAtTheLimitWhateverTheReadsSizes) {
    // Bytes that arrive as fast as they are read: the waits alone set the time they take.
    const struct {
        QUAD rate;
        QUAD readBytes;
    } cases[] = {{1000, 1}, {1000, 999}, {1000, 50000}, {50 * 1024, 1}, {50 * 1024, 999}, {3 * 1024 * 1024, 999},
                 {3 * 1024 * 1024, 50000}};
    for (const auto& [rate, readBytes] : cases) {
        {
            SCOPED_TRACE(std::to_string(rate) + " a second in reads of " + std::to_string(readBytes));
            RateLimit limit;
            limit.bytesPerSecond = rate;
            QUAD now = 1000, bytes = 0;
            while (bytes < rate * 20) {
                const QUAD read = std::min<QUAD>(readBytes, readSizeUnder(limit, 50000));
                now += ticksToWaitAfter(limit, read, now);
                bytes += read;
            }
            const double seconds = static_cast<double>(now - 1000) / TICKS_PER_SECOND;
            EXPECT_NEAR(static_cast<double>(bytes) / seconds, static_cast<double>(rate), rate * 0.02);
        }
    }
}

TEST(RateLimitTest, APauseEarnsNoBurstBeyondAFifthOfASecond) {
    RateLimit limit;
    limit.bytesPerSecond = 1000;
    EXPECT_EQ(ticksToWaitAfter(limit, 0, 0), 0);
    // A minute of silence, then bytes at full speed: only 200 come free.
    EXPECT_EQ(ticksToWaitAfter(limit, 200, 3000), 0);
    EXPECT_EQ(ticksToWaitAfter(limit, 1000, 3000), 50);
    EXPECT_EQ(ticksToWaitAfter(limit, 1, 3000), 51) << "the debt grows with every byte";
}

class RateLimitDownloadTest : public TransferTest {};

TEST_F(RateLimitDownloadTest, DownloadsKeepToTheLimitTogetherAndAnUnreadableSettingLimitsNothing) {
    const std::string body(60 * 1024, 'x');
    ScriptServer server({{contentLengthResponse(body)}, {contentLengthResponse(body)}, {contentLengthResponse(body)}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    app->prefs->rateLimit = "40K";
    const long long before = dosVirtualTicksWaited();
    ASSERT_EQ(downloadFile(*app, "", "a.lha", recordProgress), 1);
    ASSERT_EQ(downloadFile(*app, "", "b.lha", recordProgress), 1);
    // 120 KB at 40 KB a second, less the fifth of a second the bucket starts with.
    const double seconds = static_cast<double>(dosVirtualTicksWaited() - before) / TICKS_PER_SECOND;
    EXPECT_NEAR(seconds, 3.0 - 0.2, 0.1);
    app->prefs->rateLimit = "fast";
    const long long unlimited = dosVirtualTicksWaited();
    ASSERT_EQ(downloadFile(*app, "", "c.lha", recordProgress), 1);
    EXPECT_EQ(dosVirtualTicksWaited(), unlimited);
}

TEST_F(RateLimitDownloadTest, StopIsTakenDuringALimitsWait) {
    ScriptServer server({{contentLengthResponse(std::string(100 * 1024, 'x'))}});
    TempDir mirror;
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    app->prefs->rateLimit = "1K";
    stopAtIdleCall(3);
    const long long before = dosVirtualTicksWaited();
    EXPECT_EQ(downloadFile(*app, "", "a.lha", recordProgress), -1);
    EXPECT_LE(dosVirtualTicksWaited() - before, 3 * 5) << "asked after every tenth of a second of waiting";
}

}  // namespace
