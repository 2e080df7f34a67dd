/*
 * Checks the transfer rate and the progress line built from it, using a stopwatch the test moves
 * by hand. `TransferRate` yields a windowed rate looking back eight seconds and a smoothed rate
 * weighted by elapsed time. `transferLine` turns the rates, a time-left hold and the byte counts
 * into text in 1024-based units. `TimeLeftHold` keeps counting down a shown estimate while new
 * estimates stay close to it.
 */
#include "core/files/transfer_rate.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// A stopwatch the test moves by hand.
class ManualStopwatch {
public:
    Stopwatch watch()
    {
        // The returned stopwatch refers to this object, so it must outlive whatever holds the
        // stopwatch.
        return [this] { return _now; };
    }
    void advance(std::chrono::microseconds by) { _now += by; }

private:
    std::chrono::microseconds _now{0};
};

class TransferRateTest : public ::testing::Test {
protected:
    ManualStopwatch time;
    // `time` is declared before `rate`, so the stopwatch exists before the rate is built from it.
    TransferRate rate{time.watch()};

    std::optional<QString> line(qint64 total, qint64 done)
    {
        return transferLine(rate.bytesPerSecond(), rate.hold(), rate.smoothedBytesPerSecond(), total, done);
    }
};

TEST_F(TransferRateTest, SaysCalculatingDuringTheWarmUp)
{
    rate.add(0);
    time.advance(2900ms);
    rate.add(2900);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt);
    // 2.9 s is still warm-up, so no rate is given; 2900 B shows as 2.8 KB and 10000 B as 9.8 KB.
    EXPECT_EQ(line(10000, 2900), QStringLiteral("2.8 KB of 9.8 KB · calculating\u2026"));
}

TEST_F(TransferRateTest, TheWindowedRateLooksBackEightSecondsAndFallsToStalled)
{
    for (int second = 0; second <= 10; ++second) {
        rate.add(qint64(second) * 1000);
        if (second < 10)
            time.advance(1s);
    }
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 1000.0);
    time.advance(4s); // no new bytes: the base moves on, the total stays
    // At 14 s the window runs from 6 s (6000 B) to the unchanged 10000 B: 4000 B over 8 s is 500
    // B/s.
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 4000.0 / 8.0);
    time.advance(4s);
    // At 18 s the window starts at 10 s, where the total is already 10000, so the rate is zero and
    // the line reads stalled.
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 0.0);
    EXPECT_EQ(line(100000, 10000), QStringLiteral("9.8 KB of 97.7 KB · stalled"));
}

TEST_F(TransferRateTest, LineEdgeCases)
{
    // No total gives no line, and a finished count says finishing rather than a rate.
    EXPECT_EQ(line(0, 0), std::nullopt);
    EXPECT_EQ(line(100, 100), QStringLiteral("100 B of 100 B · finishing\u2026"));
    rate.add(0);
    time.advance(4s);
    rate.add(4000);
    // 4000 B in 4 s is 1000 B/s; the remaining 10000 B take 10 s.
    EXPECT_EQ(line(14000, 4000), QStringLiteral("3.9 KB of 13.7 KB · 1000 B/s · about 10 sec left"));
}

TEST_F(TransferRateTest, SmoothingWeighsByElapsedTime)
{
    rate.add(0);
    time.advance(4s);
    rate.add(4000);
    // The first smoothed value is simply the first windowed rate.
    EXPECT_DOUBLE_EQ(*rate.smoothedBytesPerSecond(), 1000.0);
    time.advance(45s);
    rate.add(4000 + 45 * 3000);
    // The window now sees 3000 B/s; 45 s of it move the smoothed value by 1 - 1/e.
    const double expected = 1000.0 + (3000.0 - 1000.0) * (1 - std::exp(-1.0));
    EXPECT_NEAR(*rate.smoothedBytesPerSecond(), expected, 1e-6);
}

TEST_F(TransferRateTest, TheTimeLeftUsesTheWindowedRateWhileTheSmoothedOneIsBelowOne)
{
    rate.add(0);
    time.advance(4s);
    rate.add(400);
    // 1000 B remain at the windowed 100 B/s, giving 10 s.
    EXPECT_EQ(transferLine(100.0, rate.hold(), 0.5, 1400, 400), QStringLiteral("400 B of 1.4 KB · 100 B/s · about 10 sec left"));
}

TEST(TimeLeftHoldTest, KeepsCountingDownWhileEstimatesStayClose)
{
    ManualStopwatch time;
    TimeLeftHold hold(time.watch());
    EXPECT_EQ(hold.show(100s), 100s);
    time.advance(10s);
    // The held 100 s has counted down to 90 s; 95 s is close enough to keep it, while 60 s is not
    // and replaces it.
    EXPECT_EQ(hold.show(95s), 90s);
    EXPECT_EQ(hold.show(60s), 60s);
    time.advance(5s);
    // 60 s counted down by 5 s is 55 s, and 57 s stays close to that.
    EXPECT_EQ(hold.show(57s), 55s);
}

} // namespace
} // namespace kestrova
