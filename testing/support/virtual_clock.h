#pragma once

#include "platform/time/clock.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace kestrova::testing {

// Virtual time for tests: nothing fires until the test advances the clock,
// and then every due timer fires in deadline order at its own instant.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Timestamp start = Timestamp::fromSecondsSinceEpoch(1'800'000'000));
    // Its timers may outlive it (a request still in flight when its test
    // ends); they never fire and touch nothing afterwards.
    ~VirtualClock() override;

    Timestamp now() const override { return _now; }
    std::unique_ptr<Timer> createTimer() override;

    // Moves time forward, firing due timers and letting resumed coroutines run.
    void advance(std::chrono::milliseconds by);
    // Lets queued work run without moving time.
    static void settle();

    std::size_t activeTimerCount() const;

private:
    class VirtualTimer;
    friend class VirtualTimer;

    void schedule(VirtualTimer *timer);
    void unschedule(VirtualTimer *timer);

    Timestamp _now;
    std::uint64_t _sequence = 0;
    std::vector<VirtualTimer *> _timers;
    // What its timers reach it through; null once it is gone.
    std::shared_ptr<VirtualClock *> _self = std::make_shared<VirtualClock *>(this);
};

} // namespace kestrova::testing
