/*
 * Checks that TurnQueue hands out turns one coroutine at a time, in the order next() was awaited,
 * and that a turn passes on when its holder finishes or throws. Each step coroutine holds its Turn
 * for its whole body, logs its start and end into a shared list, and may block on a Completion;
 * the tests then compare the final log.
 */
#include "platform/async/turn_queue.h"
#include "support/qt_printers.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace kestrova {
namespace {

// Takes a turn, notes its start, waits for `release` (when given), notes its
// end and, when told to, fails instead.
QCoro::Task<> step(TurnQueue &queue, QStringList &log, QString name, std::shared_ptr<Completion> release,
                   bool fails = false)
{
    // The turn is kept as a local, so it stays held until the coroutine returns or throws; the
    // second test shows that a throw still releases it.
    const TurnQueue::Turn turn = co_await queue.next();
    log.append(name + " starts");
    if (release)
        co_await Completion::wait(release);
    if (fails)
        throw std::runtime_error("step failed");
    log.append(name + " ends");
}

TEST(TurnQueueTest, StepsRunOneAtATimeInTheOrderTheyAsked)
{
    TurnQueue queue;
    QStringList log;
    auto releaseFirst = std::make_shared<Completion>();
    auto releaseSecond = std::make_shared<Completion>();
    const auto first = testing::startTask(step(queue, log, "first", releaseFirst));
    const auto second = testing::startTask(step(queue, log, "second", releaseSecond));
    const auto third = testing::startTask(step(queue, log, "third", nullptr));

    // One pass of the event loop lets the first step take its turn; the other two stay queued
    // behind it.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{"first starts"});
    releaseSecond->complete(); // released early: still waits for its turn
    // Only now can the queue move on; second, already released, then runs straight through, and
    // third needs no release.
    releaseFirst->complete();
    ASSERT_TRUE(testing::waitUntil([&] { return third->done; }));
    EXPECT_EQ(log, (QStringList{"first starts", "first ends", "second starts", "second ends", "third starts",
                                "third ends"}));
}

TEST(TurnQueueTest, AFailedStepPassesTheTurnOn)
{
    TurnQueue queue;
    QStringList log;
    auto release = std::make_shared<Completion>();
    const auto failing = testing::startTask(step(queue, log, "failing", release, true));
    const auto next = testing::startTask(step(queue, log, "next", nullptr));

    release->complete();
    ASSERT_TRUE(testing::waitUntil([&] { return next->done; }));
    EXPECT_TRUE(failing->done && failing->error);
    // There is no "failing ends" entry: the step throws before logging its end.
    EXPECT_EQ(log, (QStringList{"failing starts", "next starts", "next ends"}));
}

} // namespace
} // namespace kestrova
