/*
 * Implements the one-shot completion event: completing emits once, waiting returns at once if it
 * is already done, and completeAfter completes it when detached work ends.
 */
#include "platform/async/completion.h"

#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QCoroSignal>

namespace kestrova {

void Completion::complete()
{
    // A second call emits nothing, so each waiter resumes at most once.
    if (_done)
        return;
    _done = true;
    emit completed();
}

QCoro::Task<> Completion::wait(std::shared_ptr<Completion> completion)
{
    // Checking first matters: a completed event never emits again, so awaiting its signal would
    // never end.
    if (!completion->isDone())
        co_await qCoro(completion.get(), &Completion::completed);
}

void Completion::completeAfter(QCoro::Task<> work, std::shared_ptr<Completion> completion)
{
    detach(
        [](QCoro::Task<> work, std::shared_ptr<Completion> completion) -> QCoro::Task<> {
            try {
                co_await work;
            } catch (...) {
                // The work's failure is logged and dropped, so the completion below still
                // completes.
                ignoreFailure(QStringLiteral("async"), QStringLiteral("work that a completion waits for"));
            }
            completion->complete();
        }(std::move(work), std::move(completion)),
        nullptr, QStringLiteral("async"));
}

} // namespace kestrova
