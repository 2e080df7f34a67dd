#include "core/utils/byte_format.h"
#include "core/utils/relative_time.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(FormattersTest, BytesInBinaryUnitsWithOneDecimal)
{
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

TEST(FormattersTest, RelativeTimeTruncatesToWholeUnits)
{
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
        EXPECT_EQ(relativeTime(now - age, now), QString::fromLatin1(text)) << age.count();
    }
}

} // namespace
} // namespace kestrova
