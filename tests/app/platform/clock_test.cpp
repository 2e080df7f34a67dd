/*
 * Checks the virtual test clock and ChainedTimer. The virtual clock fires repeating and
 * single-shot timers, and resumes sleeping coroutines, only when advance() moves its time past
 * their instants, and in time order. ChainedTimer waits a long interval in fixed real-time steps
 * and still emits timeout only once.
 */
#include "platform/time/chained_timer.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

TEST(VirtualClockTest, FiresTimersAtTheirInstantsInOrder)
{
    testing::VirtualClock clock;
    const Timestamp start = clock.now();
    std::vector<std::pair<int, Microseconds>> fired;

    auto every5s = clock.createTimer();
    QObject::connect(every5s.get(), &Timer::timeout, [&] { fired.push_back({5, clock.now() - start}); });
    every5s->start(5s);
    auto once3s = clock.createTimer();
    once3s->setSingleShot(true);
    QObject::connect(once3s.get(), &Timer::timeout, [&] { fired.push_back({3, clock.now() - start}); });
    once3s->start(3s);

    // Advancing 11 s crosses 3 s (single shot), 5 s and 10 s. The repeating timer's next instant,
    // 15 s, is still ahead, so it fires twice and stays active.
    clock.advance(11s);
    EXPECT_EQ(fired, (std::vector<std::pair<int, Microseconds>>{{3, 3s}, {5, 5s}, {5, 10s}}));
    EXPECT_FALSE(once3s->isActive());
    EXPECT_TRUE(every5s->isActive());
    EXPECT_EQ(clock.now() - start, Microseconds(11s));
}

TEST(VirtualClockTest, SleepingCoroutineResumesOnlyWhenTimeAdvances)
{
    testing::VirtualClock clock;
    bool woke = false;
    auto sleeper = [](Clock &c, bool &flag) -> QCoro::Task<> {
        co_await c.sleep(90s);
        flag = true;
    };
    // The task object must stay alive while the coroutine is suspended. The wake-up needs the full
    // 90 s, so 89 s is not enough and one more second is.
    auto task = sleeper(clock, woke);
    clock.advance(89s);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    EXPECT_TRUE(woke);
}

TEST(ChainedTimerTest, LongIntervalIsWaitedInStepsAndFiresOnce)
{
    ChainedTimer timer(10ms); // steps of 10 ms stand in for QTimer's 24.8-day limit
    timer.setSingleShot(true);
    QSignalSpy spy(&timer, &Timer::timeout);
    QElapsedTimer elapsed;
    elapsed.start();
    // 35 ms spans more than three 10 ms steps. The spy must still count a single timeout, and the
    // elapsed real time must cover the whole interval.
    timer.start(35ms);
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_GE(elapsed.elapsed(), 35);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(timer.isActive());
}

} // namespace
} // namespace kestrova
