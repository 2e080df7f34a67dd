/*
 * Runs timers on virtual time: each timer reaches its clock through a shared pointer-to-pointer
 * that the clock's destructor nulls, so a timer that outlives the clock neither schedules nor
 * fires. Active timers sit in an unordered vector. advance repeatedly takes the earliest deadline,
 * ties broken by start order, sets now to it, fires it and settles the event loop, then finally
 * sets now to the target.
 */
#include "support/virtual_clock.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestrova::testing {

class VirtualClock::VirtualTimer final : public Timer {
public:
    explicit VirtualTimer(std::shared_ptr<VirtualClock *> clock) : _clock(std::move(clock)) {}
    ~VirtualTimer() override { stop(); }

    void start(std::chrono::milliseconds interval) override
    {
        VirtualClock *clock = *_clock;
        if (!clock)
            return;
        // Negative intervals become zero, so the timer is due at once and fires on the next
        // advance, even advance(0ms).
        _interval = std::max(interval, std::chrono::milliseconds{0});
        _deadline = clock->_now + _interval;
        // A fresh sequence number on each start orders timers with equal deadlines by start;
        // restarting moves a timer behind its equals.
        _order = ++clock->_sequence;
        clock->schedule(this);
    }
    void stop() override
    {
        if (VirtualClock *clock = *_clock)
            clock->unschedule(this);
    }
    bool isActive() const override
    {
        const VirtualClock *clock = *_clock;
        return clock && std::find(clock->_timers.begin(), clock->_timers.end(), this) != clock->_timers.end();
    }

    void fire()
    {
        // A repeating timer is rescheduled before it emits, from now, which advance has set to its
        // old deadline; a handler that calls stop therefore wins.
        if (isSingleShot())
            stop();
        else
            start(_interval);
        emit timeout();
    }

    Timestamp deadline() const { return _deadline; }
    std::uint64_t order() const { return _order; }

private:
    std::shared_ptr<VirtualClock *> _clock;
    std::chrono::milliseconds _interval{0};
    Timestamp _deadline;
    std::uint64_t _order = 0;
};

VirtualClock::VirtualClock(Timestamp start) : _now(start) {}

VirtualClock::~VirtualClock()
{
    *_self = nullptr;
}

std::unique_ptr<Timer> VirtualClock::createTimer()
{
    return std::make_unique<VirtualTimer>(_self);
}

void VirtualClock::schedule(VirtualTimer *timer)
{
    // A restart keeps one entry per timer; only its deadline and order change.
    if (std::find(_timers.begin(), _timers.end(), timer) == _timers.end())
        _timers.push_back(timer);
}

void VirtualClock::unschedule(VirtualTimer *timer)
{
    std::erase(_timers, timer);
}

std::size_t VirtualClock::activeTimerCount() const
{
    return _timers.size();
}

void VirtualClock::settle()
{
    // Coroutines resume through queued connections; a few rounds let chains of
    // them finish before the next instant.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualClock::advance(std::chrono::milliseconds by)
{
    const Timestamp target = _now + by;
    settle();
    for (;;) {
        // Linear scan each round: with two timers due at 100 ms, order 1 and order 2, the one with
        // order 1 fires first.
        auto next = std::min_element(_timers.begin(), _timers.end(), [](auto *a, auto *b) {
            return a->deadline() != b->deadline() ? a->deadline() < b->deadline() : a->order() < b->order();
        });
        // Timers started while firing are seen here too, so one due within the target fires in the
        // same advance.
        if (next == _timers.end() || (*next)->deadline() > target)
            break;
        _now = (*next)->deadline();
        QPointer<Timer> firing(*next);
        (*next)->fire();
        settle();
    }
    // Time ends exactly at the target even when nothing was due.
    _now = target;
    settle();
}

} // namespace kestrova::testing
