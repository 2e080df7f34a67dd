/*
 * Pins the text of byte sizes, transfer rates, remaining time and relative ages at the boundaries
 * where a unit changes.
 */
#include "core/utils/byte_format.h"
#include "core/utils/relative_time.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(FormattersTest, BytesInBinaryUnitsWithOneDecimal)
{
    // Units step by 1024, and a value stays in the smaller unit until it reaches the next power.
    // 1048575 bytes is 1023.999 KB, shown as "1024.0 KB", and 482000 / 1024 = 470.70 gives "470.7
    // KB". TB is the largest unit, so 2^50 bytes reads "1024.0 TB".
    for (const auto &[bytes, text] : std::vector<std::pair<qint64, const char *>>{
             {0, "0 B"},
             {1023, "1023 B"},
             {1024, "1.0 KB"},
             {1536, "1.5 KB"},
             {482000, "470.7 KB"},
             {1048575, "1024.0 KB"},
             {1048576, "1.0 MB"},
             {1073741824, "1.0 GB"},
             {1099511627775, "1024.0 GB"},
             {1099511627776, "1.0 TB"},
             {5 * 1099511627776LL, "5.0 TB"},
             {1125899906842624, "1024.0 TB"}}) {
        EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;
    }
}

TEST(FormattersTest, RatesRoundToWholeBytesPerSecond)
{
    // 1572864.4 rounds to 1572864 = 1.5 × 1048576. 1023.6 rounds to 1024, which is 1.0 KB, and 0.4
    // rounds to 0.
    EXPECT_EQ(formatRate(1572864.4), "1.5 MB/s");
    EXPECT_EQ(formatRate(1023.6), "1.0 KB/s");
    EXPECT_EQ(formatRate(0.4), "0 B/s");
}

TEST(FormattersTest, TimeLeftTruncatesSecondsAndRoundsMinutesUp)
{
    // Zero, negative and sub-second values all show 1 sec. 61 s rounds up to 2 min, 3570 s is 59.5
    // min and rounds up to 60 (1 h), and 5400 s splits into 1 h 30 min.
    for (const auto &[left, text] : std::vector<std::pair<std::chrono::microseconds, const char *>>{
             {0s, "about 1 sec left"},
             {-5s, "about 1 sec left"},
             {1500ms, "about 1 sec left"},
             {59s, "about 59 sec left"},
             {60s, "about 1 min left"},
             {61s, "about 2 min left"},
             {3570s, "about 1 h left"},
             {5400s, "about 1 h 30 min left"}}) {
        EXPECT_EQ(formatTimeLeft(left), QString::fromLatin1(text)) << left.count();
    }
}

TEST(FormattersTest, RelativeTimeTruncatesToWholeUnits)
{
    // A fixed "now" keeps the test independent of the wall clock. A negative age, a time in the
    // future, still reads "just now".
    const Timestamp now = Timestamp::fromSecondsSinceEpoch(1'800'000'000);
    for (const auto &[age, text] : std::vector<std::pair<std::chrono::seconds, const char *>>{
             {-30s, "just now"},
             {0s, "just now"},
             {59s, "just now"},
             {60s, "1m ago"},
             {3599s, "59m ago"},
             {3600s, "1h ago"},
             {24h - 1s, "23h ago"},
             {24h, "1d ago"},
             {47h + 59min, "1d ago"},
             {24h * 9, "9d ago"}}) {
        // 47h59m truncates to 1d, and 24h − 1s to 23h.
        EXPECT_EQ(relativeTime(now - age, now), QString::fromLatin1(text)) << age.count();
    }
}

} // namespace
} // namespace kestrova
