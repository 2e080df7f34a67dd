/*
 * Tests a PacingSchedule that is given when each pass is written, its size in bytes and a rate in
 * bytes per nanosecond, and that returns the time the pass counts from. A first pass counts from
 * its own write time. Each later pass is due one pass-length after the previous one counted, but
 * it never counts from later than now, nor from more than its own length back. A zero rate drops
 * the schedule, so the next paced pass starts afresh.
 */
#include "internal/p2p/pacing_schedule.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

constexpr std::uint64_t firstPassAt = 1'000'000;
// At one byte per nanosecond a pass of N bytes lasts N ns, so every byte count below also reads as
// nanoseconds.
constexpr double bytePerNanosecond = 1.0; // a gigabyte per second

TEST(PacingScheduleTest, AFirstPassCountsFromWhenItIsWritten)
{
    PacingSchedule schedule;
    EXPECT_EQ(schedule.passFrom(firstPassAt, 1000, bytePerNanosecond), firstPassAt);
}

TEST(PacingScheduleTest, ALaterPassCountsFromWhenItWasDueAtMostOnePassBack)
{
    struct Case {
        const char *name;
        std::uint64_t writtenAt;
        std::size_t bytes;
        std::uint64_t countsFrom;
    };
    // The first pass (1000 bytes at `firstPassAt`) makes the next one due at firstPassAt + 1000.
    const Case cases[] = {
        {"on time", firstPassAt + 1000, 1000, firstPassAt + 1000},
        {"late by less than its own time", firstPassAt + 1400, 1000, firstPassAt + 1000},
        {"late by more than its own time", firstPassAt + 5000, 1000, firstPassAt + 4000},
        {"late, and long enough to cover the delay", firstPassAt + 5000, 8000, firstPassAt + 1000},
        {"early: never from later than now", firstPassAt + 600, 1000, firstPassAt + 600},
    };
    for (const Case &item : cases) {
        PacingSchedule schedule;
        schedule.passFrom(firstPassAt, 1000, bytePerNanosecond);
        // Each case primes a fresh schedule with the same first pass, so the cases cannot affect
        // one another. For example, "late by more" is written at +5000 with 1000 bytes, so it
        // counts from 5000 - 1000 = +4000 rather than from the due +1000.
        EXPECT_EQ(schedule.passFrom(item.writtenAt, item.bytes, bytePerNanosecond), item.countsFrom) << item.name;
    }
}

TEST(PacingScheduleTest, ALoopThatAlwaysWakesLateKeepsTheRate)
{
    PacingSchedule schedule;
    std::uint64_t due = schedule.passFrom(firstPassAt, 1000, bytePerNanosecond) + 1000;
    for (int pass = 0; pass < 10; ++pass) {
        const std::uint64_t from = schedule.passFrom(due + 300, 1000, bytePerNanosecond);
        EXPECT_EQ(from, due) << pass;
        due = from + 1000;
    }
    // Eleven passes of 1000 ns each: waking 300 ns late every time never shifts the schedule,
    // because the lateness is shorter than one pass.
    EXPECT_EQ(due, firstPassAt + 11 * 1000);
}

TEST(PacingScheduleTest, WithoutARateAPassCountsFromNowAndTheScheduleStartsAgain)
{
    PacingSchedule schedule;
    schedule.passFrom(firstPassAt, 1000, bytePerNanosecond);
    EXPECT_EQ(schedule.passFrom(firstPassAt + 1400, 1000, 0), firstPassAt + 1400);
    // The rateless pass cleared the schedule, so this pass counts from its own time rather than
    // from a due time.
    EXPECT_EQ(schedule.passFrom(firstPassAt + 9000, 1000, bytePerNanosecond), firstPassAt + 9000);
}

} // namespace
} // namespace ksv
