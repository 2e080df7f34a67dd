#include "platform/async/turn_queue.h"

#include "platform/async/next_signal.h"

#include <utility>

namespace kestrova {

TurnQueue::Turn::~Turn()
{
    if (_ended)
        _ended->complete();
}

QCoro::Task<TurnQueue::Turn> TurnQueue::next()
{
    // Runs up to its first wait when called, so the order of calls is the
    // order of turns.
    const std::shared_ptr<Completion> earlier = std::exchange(_lastEnded, std::make_shared<Completion>());
    Turn mine(_lastEnded);
    // Resumed from the event loop, never inside the step that ends its turn.
    if (earlier && !earlier->isDone())
        co_await nextSignal(earlier.get(), &Completion::completed);
    co_return std::move(mine);
}

} // namespace kestrova
