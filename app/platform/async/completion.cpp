#include "platform/async/completion.h"

#include <QCoroSignal>

namespace kestrova {

void Completion::complete()
{
    if (_done)
        return;
    _done = true;
    emit completed();
}

QCoro::Task<> Completion::wait(std::shared_ptr<Completion> completion)
{
    if (!completion->isDone())
        co_await qCoro(completion.get(), &Completion::completed);
}

void Completion::completeAfter(QCoro::Task<> work, std::shared_ptr<Completion> completion)
{
    // The returned task is dropped: the coroutine runs on by itself.
    [](QCoro::Task<> work, std::shared_ptr<Completion> completion) -> QCoro::Task<> {
        try {
            co_await work;
        } catch (...) {
        }
        completion->complete();
    }(std::move(work), std::move(completion));
}

} // namespace kestrova
