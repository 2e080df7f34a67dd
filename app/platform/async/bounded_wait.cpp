/*
 * Races a completion against a one-shot timer from the given clock and reports whether the
 * completion came first.
 */
#include "platform/async/bounded_wait.h"

#include <QCoroSignal>

namespace kestrova {

QCoro::Task<bool> completesWithin(Clock &clock, std::chrono::milliseconds limit,
                                  std::shared_ptr<Completion> completion)
{
    if (completion->isDone())
        co_return true;
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    // Completed by whichever of the timer and the awaited completion fires first; later calls to
    // complete() are ignored.
    Completion firstOfBoth;
    QObject::connect(timer.get(), &Timer::timeout, &firstOfBoth, &Completion::complete);
    QObject::connect(completion.get(), &Completion::completed, &firstOfBoth, &Completion::complete);
    timer->start(limit);
    co_await qCoro(&firstOfBoth, &Completion::completed);
    // The answer comes from the awaited completion itself, not from which signal woke the wait.
    co_return completion->isDone();
}

} // namespace kestrova
