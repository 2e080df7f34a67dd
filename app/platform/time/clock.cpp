/*
 * Implements sleep on top of any clock's own timers, and gives the system clock wall time cut to
 * microseconds together with chained Qt timers.
 */
#include "platform/time/clock.h"

#include "platform/time/chained_timer.h"

#include <QCoroSignal>

namespace kestrova {

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    auto timer = createTimer();
    timer->setSingleShot(true);
    timer->start(delay);
    // The timer lives in the coroutine frame until its timeout arrives.
    co_await qCoro(timer.get(), &Timer::timeout);
}

Timestamp SystemClock::now() const
{
    return Timestamp(std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now()));
}

std::unique_ptr<Timer> SystemClock::createTimer()
{
    return std::make_unique<ChainedTimer>();
}

} // namespace kestrova
