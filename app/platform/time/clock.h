#pragma once

#include "platform/state/provider.h"
#include "platform/time/timer.h"
#include "platform/time/timestamp.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace kestrova {

// The source of the current time and of timers. Everything that waits or asks
// the time goes through it, so tests run every timing rule in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Timestamp now() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Completes after `delay`; the wait belongs to the clock's timers.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
};

// Wall-clock time with Qt timers; waits longer than a QTimer can hold are chained.
class SystemClock final : public Clock {
public:
    Timestamp now() const override;
    std::unique_ptr<Timer> createTimer() override;
};

inline const Provider<Clock> clockProvider{"clock", [](Container &) { return std::make_unique<SystemClock>(); }};

} // namespace kestrova
