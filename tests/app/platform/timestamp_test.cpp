#include "platform/time/timestamp.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(TimestampTest, WritesThreeFractionDigitsOrSixWhenMicrosecondsAreSet)
{
    const auto whole = Timestamp::parseIso8601(u"2030-01-02T03:04:05Z");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->toIso8601(), QStringLiteral("2030-01-02T03:04:05.000Z"));
    EXPECT_EQ((*whole + std::chrono::milliseconds(120)).toIso8601(), QStringLiteral("2030-01-02T03:04:05.120Z"));
    EXPECT_EQ((*whole + std::chrono::microseconds(120'001)).toIso8601(),
              QStringLiteral("2030-01-02T03:04:05.120001Z"));
}

TEST(TimestampTest, ParsesLeniently)
{
    struct Case {
        const char16_t *text;
        std::int64_t expectedMicros; // since the epoch, UTC
    };
    const std::int64_t base = 1893553445LL * 1'000'000; // 2030-01-02T03:04:05Z
    const Case cases[] = {
        {u"2030-01-02T03:04:05Z", base},
        {u"2030-01-02 03:04:05z", base},
        {u"20300102T030405Z", base},
        {u"2030-01-02T03:04:05.5Z", base + 500'000},
        {u"2030-01-02T03:04:05.1234567Z", base + 123'456},
        {u"2030-01-02T05:04:05+02:00", base},
        {u"2030-01-02T01:04:05-0200", base},
        {u"2030-01-02T00:00:00Z", base - (3 * 3600 + 4 * 60 + 5) * 1'000'000LL},
    };
    for (const auto &c : cases) {
        const auto parsed = Timestamp::parseIso8601(c.text);
        ASSERT_TRUE(parsed) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed->microsSinceEpoch(), c.expectedMicros) << QString::fromUtf16(c.text).toStdString();
        EXPECT_TRUE(parsed->isUtc());
    }
}

TEST(TimestampTest, RejectsTextThatIsNoDate)
{
    for (const char16_t *text : {u"", u"soon", u"2030-13-01", u"2030-02-30T00:00:00Z", u"2030-01-02T24:00:00Z"})
        EXPECT_FALSE(Timestamp::parseIso8601(text)) << QString::fromUtf16(text).toStdString();
}

TEST(TimestampTest, TimeWithoutZoneIsLocalAndRoundTrips)
{
    const auto local = Timestamp::parseIso8601(u"2030-06-01T12:00:00");
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isUtc());
    EXPECT_EQ(local->toIso8601(), QStringLiteral("2030-06-01T12:00:00.000"));
}

} // namespace
} // namespace kestrova
