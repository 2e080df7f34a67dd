/*
 * Drives RepeatingProgress. `componentComplete` takes the clock from the QML container, or owns a
 * system clock when there is none, records the start time and starts a repeating 16 ms timer. Each
 * tick recomputes the value from the total elapsed time rather than adding steps, so it cannot
 * drift and stays in [0, 1).
 */
#include "core/theme/components/repeating_progress.h"

#include "platform/qml/qml_container.h"
#include "platform/time/clock.h"

namespace kestrova {
namespace {

constexpr std::chrono::milliseconds frameInterval{16};

} // namespace

RepeatingProgress::RepeatingProgress(QObject *parent) : QObject(parent) {}

RepeatingProgress::~RepeatingProgress() = default;

void RepeatingProgress::setDuration(int duration)
{
    // Durations of zero or less are ignored, which also keeps the modulo in `tick` from dividing
    // by zero.
    if (duration == _duration || duration <= 0)
        return;
    _duration = duration;
    emit durationChanged();
}

void RepeatingProgress::componentComplete()
{
    // `tick` needs `_clock`, `_start` and `_timer`, and they are set up only here.
    if (Container *container = findContainer(this)) {
        _clock = &container->read(clockProvider);
    } else {
        _ownClock = std::make_unique<SystemClock>();
        _clock = _ownClock.get();
    }
    _start = _clock->now();
    _timer = _clock->createTimer();
    _timer->setSingleShot(false);
    connect(_timer.get(), &Timer::timeout, this, &RepeatingProgress::tick);
    _timer->start(frameInterval);
}

void RepeatingProgress::tick()
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(_clock->now() - _start).count();
    // The period is in microseconds. Changing the duration while running makes the value jump,
    // because the start time stays the same.
    const auto period = std::int64_t(_duration) * 1000;
    // With a duration of 960 the period is 960000. An elapsed time of 1200000 leaves 240000, which
    // gives 0.25.
    const qreal next = qreal(elapsed % period) / qreal(period);
    if (next == _value)
        return;
    _value = next;
    emit valueChanged();
}

} // namespace kestrova
