/*
 * Checks detach(), which runs a task in the background. A task that succeeds logs nothing. A
 * failure is logged once, as a warning under the given component with the exception type and
 * message, whether it throws at once or after a sleep, and with or without an owner. A failure
 * that comes after the owner object is destroyed is logged only at debug level, and no line
 * reaches the kestrova Qt categories.
 */
#include "platform/async/detach.h"
#include "support/log_capture.h"
#include "support/qt_message_capture.h"
#include "support/qt_printers.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::QtMessageCapture;
using testing::VirtualClock;

QCoro::Task<int> answerLater(Clock &clock, bool &finished)
{
    co_await clock.sleep(1s);
    finished = true;
    co_return 42;
}

QCoro::Task<> failAfter(Clock &clock, std::chrono::milliseconds delay)
{
    // With a zero delay the task throws before its first suspension. This covers a failure that
    // happens while detach() is still starting the task.
    if (delay > 0ms)
        co_await clock.sleep(delay);
    throw std::runtime_error("disk on fire");
}

// Works for `owner` the way a member coroutine does: it never touches the
// owner once the owner is gone, and fails then.
QCoro::Task<> failOnceOwnerIsGone(Clock &clock, QObject *owner)
{
    // QPointer turns null when the owner is destroyed, so the check after the sleep sees that the
    // owner is gone.
    QPointer guard(owner);
    co_await clock.sleep(1s);
    if (!guard)
        throw std::runtime_error("the owner is gone");
    guard->setObjectName(QStringLiteral("touched"));
}

TEST(DetachTest, RunsASucceedingTaskToItsEndAndLogsNothing)
{
    VirtualClock clock;
    LogCapture log;
    bool finished = false;

    detach(answerLater(clock, finished), nullptr, QStringLiteral("storage"));
    EXPECT_FALSE(finished);
    clock.advance(1s);

    EXPECT_TRUE(finished);
    EXPECT_TRUE(log.entries().empty());
}

struct FailingTaskCase {
    std::chrono::milliseconds delay;
    bool withOwner;
};

TEST(DetachTest, LogsTheFailureOfATaskWhetherItFailsAtOnceOrLater)
{
    // Three cases: immediate failure without an owner, delayed failure without an owner, and
    // delayed failure with an owner that stays alive.
    for (const FailingTaskCase failing : {FailingTaskCase{0ms, false}, FailingTaskCase{1s, false},
                                          FailingTaskCase{1s, true}}) {
        VirtualClock clock;
        LogCapture log;
        QObject owner;

        detach(failAfter(clock, failing.delay), failing.withOwner ? &owner : nullptr, QStringLiteral("storage"));
        // A delayed failure must not be logged before the clock reaches it.
        if (failing.delay > 0ms) {
            EXPECT_TRUE(log.entries().empty());
            clock.advance(failing.delay);
        }

        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].component, QStringLiteral("storage"));
        EXPECT_EQ(log.entries()[0].level, LogLevel::warn);
        // The format is "background task failed: <exception type>: <what()>".
        EXPECT_EQ(log.entries()[0].message, QStringLiteral("background task failed: runtime_error: disk on fire"));
    }
}

TEST(DetachTest, AFailureAfterItsOwnerIsGoneIsDroppedWithADebugLineOnly)
{
    VirtualClock clock;
    LogCapture log;
    QtMessageCapture qt;
    auto owner = std::make_unique<QObject>();

    detach(failOnceOwnerIsGone(clock, owner.get()), owner.get(), QStringLiteral("storage"));
    // The owner is destroyed while the task sleeps, so the task wakes to find it gone.
    owner.reset();
    clock.advance(1s);

    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::debug);
    EXPECT_EQ(log.entries()[0].message,
              QStringLiteral("background task failed after its owner was gone: runtime_error: the owner is gone"));
    EXPECT_TRUE(qt.lines(QStringLiteral("kestrova.")).isEmpty());
}

} // namespace
} // namespace kestrova
