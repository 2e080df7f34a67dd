// The running application's own scheduler of the background task body, on
// virtual time.

#include "wiring/in_app_task_scheduler.h"

#include "platform/async/completion.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(InAppTaskSchedulerTest, EveryTaskRunsOncePerPeriodAndARunIsNeverOverlapped)
{
    testing::VirtualClock clock;
    InAppTaskScheduler scheduler(clock);
    QStringList ran;
    std::shared_ptr<Completion> held;
    // The runner is called once per task name; while held is set, each call waits on it before
    // returning true.
    scheduler.accept([&](QString name) -> QCoro::Task<bool> {
        ran.push_back(name);
        // held is copied first, so clearing held later does not affect a call already waiting.
        if (const std::shared_ptr<Completion> waitFor = held)
            co_await Completion::wait(waitFor);
        co_return true;
    });

    // One second short of a period, nothing runs.
    clock.advance(InAppTaskScheduler::period - 1s);
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before a period has passed";
    clock.advance(1s);
    testing::VirtualClock::settle();
    // At exactly one period every task name runs once, in the listed order.
    EXPECT_EQ(ran, InAppTaskScheduler::taskNames);

    // A run that outlasts two periods is not started again meanwhile.
    ran.clear();
    held = std::make_shared<Completion>();
    clock.advance(InAppTaskScheduler::period);
    clock.advance(InAppTaskScheduler::period);
    testing::VirtualClock::settle();
    // The first task blocks, so the names after it wait and the second period starts no new run.
    EXPECT_EQ(ran, QStringList{InAppTaskScheduler::taskNames.front()});
    // held is cleared before completing, so the remaining names, run after the release, do not
    // block.
    const std::shared_ptr<Completion> release = std::exchange(held, nullptr);
    release->complete();
    testing::VirtualClock::settle();
    // The held run finishes its remaining names, and the period that passed meanwhile adds no
    // extra run.
    EXPECT_EQ(ran, InAppTaskScheduler::taskNames);

    ran.clear();
    clock.advance(InAppTaskScheduler::period);
    testing::VirtualClock::settle();
    EXPECT_EQ(ran, InAppTaskScheduler::taskNames) << "the next period runs again";
}

} // namespace
} // namespace kestrova
