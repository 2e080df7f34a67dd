/*
 * Checks the ISO 8601 reading and writing of Timestamp: how many fraction digits are written,
 * which spellings of a date are read and which are refused, that a time without a zone stays
 * local, and that only years the writer can also read back are accepted. The last test writes
 * thousands of fixed and pseudo-random instants, in UTC and in local time, reads each text back,
 * and expects instants outside the accepted range to come back as the nearer end of that range.
 */
#include "platform/time/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

namespace kestrova {
namespace {

TEST(TimestampTest, WritesThreeFractionDigitsOrSixWhenMicrosecondsAreSet)
{
    // A whole second with no fraction in the text still gets three fraction digits when written.
    const auto whole = Timestamp::parseIso8601(u"2030-01-02T03:04:05Z");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->toIso8601(), QStringLiteral("2030-01-02T03:04:05.000Z"));
    // 120 ms is a whole number of milliseconds, so three digits suffice: .120.
    EXPECT_EQ((*whole + std::chrono::milliseconds(120)).toIso8601(), QStringLiteral("2030-01-02T03:04:05.120Z"));
    // 120 001 µs leaves one microsecond below the millisecond, so all six digits are written.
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
    // Offsets are applied to reach UTC: 05:04:05+02:00 minus two hours and 01:04:05-0200 plus two
    // hours both give the base. Digits past the sixth are dropped, not rounded: .1234567 gives 123
    // 456 µs, not 123 457. Midnight is 3 h 4 min 5 s, that is 11 045 s, before the base.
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
        // An explicit Z or offset yields a UTC timestamp whatever the offset was.
        EXPECT_TRUE(parsed->isUtc());
    }
}

TEST(TimestampTest, RejectsTextThatIsNoDate)
{
    // Month 13, 30 February and hour 24 are each refused rather than rolled over into the next
    // unit.
    for (const char16_t *text : {u"", u"soon", u"2030-13-01", u"2030-02-30T00:00:00Z", u"2030-01-02T24:00:00Z"})
        EXPECT_FALSE(Timestamp::parseIso8601(text)) << QString::fromUtf16(text).toStdString();
}

TEST(TimestampTest, TimeWithoutZoneIsLocalAndRoundTrips)
{
    const auto local = Timestamp::parseIso8601(u"2030-06-01T12:00:00");
    ASSERT_TRUE(local);
    // With no Z and no offset the value is local time, and writing it emits no zone suffix after
    // the fraction.
    EXPECT_FALSE(local->isUtc());
    EXPECT_EQ(local->toIso8601(), QStringLiteral("2030-06-01T12:00:00.000"));
}

// std::chrono::year keeps 16 bits: years beyond -32767 to 32767 used to wrap
// ("+099999" read as -31073), and a time near the end of the year 32767 was
// written in a form that did not read back.
TEST(TimestampTest, ReadsOnlyYearsThatRoundTrip)
{
    struct Case {
        const char16_t *text;
        bool reads;
    };
    // The accepted range stops two days short of each end of the chrono year range: the latest
    // readable instant is +032767-12-29T23:59:59.999999Z and the earliest -032767-01-03T00:00:00Z.
    // Offsets count before the check: 23:59:59-02:00 on 12-29 is 12-30T01:59:59Z, past the end,
    // and 00:00+02:00 on 01-03 is 01-02T22:00Z, before the start.
    const Case cases[] = {
        {u"+099999-01-01T00:00:00Z", false},
        {u"+032768-01-01T00:00:00Z", false},
        {u"-032768-01-01T00:00:00Z", false},
        {u"+999999-12-31T23:59:59Z", false},
        {u"-999999-01-01T00:00:00Z", false},
        {u"+065535-01-01T00:00:00Z", false},
        {u"+065536-01-01T00:00:00Z", false}, // wrapped to the year 0
        {u"+032767-12-31T23:59:59Z", false}, // inside the calendar, beyond the margin
        {u"+032767-12-30T00:00:00Z", false},
        {u"-032767-01-01T00:00:00Z", false},
        {u"-032767-01-02T23:59:59Z", false},
        {u"+032767-12-29T23:59:59.999999Z", true},
        {u"+032767-12-29T12:00:00Z", true},
        {u"+032767-12-29T23:59:59-02:00", false}, // an offset carrying it beyond
        {u"-032767-01-03T00:00:00Z", true},
        {u"-032767-01-03T00:00:00+02:00", false},
        {u"+010000-01-01T00:00:00Z", true},
        {u"9999-12-31T23:59:59Z", true},
        {u"0000-01-01T00:00:00Z", true},
        {u"-000001-12-31T23:59:59Z", true},
        {u"1970-01-01T00:00:00Z", true},
    };
    for (const auto &c : cases) {
        const std::string text = QString::fromUtf16(c.text).toStdString();
        const auto parsed = Timestamp::parseIso8601(c.text);
        // ASSERT ends the test at the first case whose acceptance differs, printing what a wrongly
        // accepted text turned into.
        ASSERT_EQ(bool(parsed), c.reads) << text << " read as " << (parsed ? parsed->toIso8601().toStdString() : "");
        if (!parsed)
            continue;
        // Each accepted text must survive a write and a read: its written form is parsed again and
        // must equal the first parse.
        const auto again = Timestamp::parseIso8601(parsed->toIso8601());
        ASSERT_TRUE(again) << text << " written as " << parsed->toIso8601().toStdString();
        EXPECT_EQ(*again, *parsed) << text;
    }
    // The range ends the class exposes are exactly the two extreme accepted texts.
    EXPECT_EQ(Timestamp::parseIso8601(u"+032767-12-29T23:59:59.999999Z")->instant(), Timestamp::latestIso8601());
    EXPECT_EQ(Timestamp::parseIso8601(u"-032767-01-03T00:00:00Z")->instant(), Timestamp::earliestIso8601());
    EXPECT_EQ(Timestamp::fromMicrosSinceEpoch(0).toIso8601(), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // The latest end has a nonzero sub-millisecond part, so it is written with six digits; the
    // earliest gets three.
    EXPECT_EQ(Timestamp(Timestamp::latestIso8601()).toIso8601(), QStringLiteral("+032767-12-29T23:59:59.999999Z"));
    EXPECT_EQ(Timestamp(Timestamp::earliestIso8601()).toIso8601(), QStringLiteral("-032767-01-03T00:00:00.000Z"));
}

// Any instant is written as text that reads back: itself within the range,
// the nearer end beyond it; in UTC and in local time alike.
TEST(TimestampTest, WrittenTextAlwaysReadsBack)
{
    // The range ends in microseconds since the epoch, used below to clamp what each read is
    // expected to give.
    const std::int64_t earliest = Timestamp::earliestIso8601().time_since_epoch().count();
    const std::int64_t latest = Timestamp::latestIso8601().time_since_epoch().count();
    // Fixed instants: both int64 extremes, each range end and its outer neighbour, the epoch and
    // its neighbour, the base of the earlier tests, and instants around the years 32767, 32768 and
    // -32768.
    std::vector<std::int64_t> instants = {std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max(),
                                          earliest - 1,
                                          earliest,
                                          latest,
                                          latest + 1,
                                          -1,
                                          0,
                                          1'893'553'445'000'000,
                                          // the years 32767 and 32768, where writing used to wrap
                                          (std::int64_t(32767 - 1970) * 31'556'952 + 31'500'000) * 1'000'000,
                                          (std::int64_t(32768 - 1970) * 31'556'952) * 1'000'000,
                                          (std::int64_t(-32768 - 1970) * 31'556'952) * 1'000'000};
    // A fixed seed, so every run checks the same instants.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 2000; ++i)
        instants.push_back(std::int64_t(random()));
    for (int i = 0; i < 2000; ++i)
        instants.push_back(earliest + std::int64_t(random() % std::uint64_t(latest - earliest + 1)));
    for (const std::int64_t micros : instants) {
        for (const bool utc : {true, false}) {
            const Timestamp written = Timestamp::fromMicrosSinceEpoch(micros, utc);
            const auto read = Timestamp::parseIso8601(written.toIso8601());
            ASSERT_TRUE(read) << micros << " written as " << written.toIso8601().toStdString();
            // A local time in the hour a daylight-saving change repeats may
            // read as the other of its two instants.
            const std::int64_t tolerance = utc ? 0 : 3600LL * 1'000'000;
            // Out-of-range instants are expected back as the nearer end: int64 min reads as
            // earliest, int64 max as latest.
            EXPECT_LE(std::abs(read->microsSinceEpoch() - std::clamp(micros, earliest, latest)), tolerance)
                << micros << " " << utc;
            // The UTC or local flag survives the round trip.
            EXPECT_EQ(read->isUtc(), utc);
        }
    }
}

} // namespace
} // namespace kestrova
