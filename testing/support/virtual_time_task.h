#pragma once

#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace kestrova::testing {

// Lets real events (answers of loopback peers on their own threads) arrive for
// a short real-time pause, without moving virtual time.
inline void pumpRealEvents(std::chrono::milliseconds pause = std::chrono::milliseconds(15))
{
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec();
    VirtualClock::settle();
}

// Runs a coroutine that talks to loopback peers and waits on `clock`: between
// virtual steps real events are pumped, so answers that arrive at once are
// seen before the next step and only silence lets virtual time run out.
template <class T>
T runInVirtualTime(QCoro::Task<T> task, VirtualClock &clock, std::chrono::milliseconds step = std::chrono::milliseconds(100),
                   std::chrono::milliseconds limit = std::chrono::minutes(5))
{
    detail::TaskOutcome<T> outcome;
    QEventLoop unused;
    auto driver = detail::drive(std::move(task), outcome, unused);
    const Timestamp end = clock.now() + limit;
    while (!outcome.done) {
        if (clock.now() >= end)
            throw std::runtime_error("task did not finish in virtual time");
        pumpRealEvents();
        if (!outcome.done)
            clock.advance(step);
    }
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace kestrova::testing
