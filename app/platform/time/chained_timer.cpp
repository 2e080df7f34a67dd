/*
 * Splits one interval into single-shot QTimer steps no longer than the maximum step and counts
 * down what remains. It emits timeout only when nothing remains, and a repeating timer then counts
 * the whole interval again.
 */
#include "platform/time/chained_timer.h"

#include <algorithm>

namespace kestrova {

ChainedTimer::ChainedTimer(std::chrono::milliseconds maxStep) : _maxStep(maxStep)
{
    _step.setSingleShot(true);
    _step.setTimerType(Qt::PreciseTimer);
    connect(&_step, &QTimer::timeout, this, &ChainedTimer::onStepElapsed);
}

void ChainedTimer::start(std::chrono::milliseconds interval)
{
    // A negative interval is treated as zero, so the first step fires on the next pass of the
    // event loop.
    _interval = std::max(interval, std::chrono::milliseconds{0});
    _remaining = _interval;
    startStep();
}

void ChainedTimer::stop()
{
    _step.stop();
}

bool ChainedTimer::isActive() const
{
    return _step.isActive();
}

void ChainedTimer::startStep()
{
    // With the default limit of 2,147,483,647 ms, a 30-day interval of 2,592,000,000 ms runs as
    // one full step followed by a step of 444,516,353 ms.
    const auto step = std::min(_remaining, _maxStep);
    _remaining -= step;
    _step.start(step);
}

void ChainedTimer::onStepElapsed()
{
    if (_remaining.count() > 0) {
        startStep();
        return;
    }
    // A repeating timer starts its next cycle before timeout is emitted, so a slot that calls
    // stop() stops that new cycle.
    if (!isSingleShot()) {
        _remaining = _interval;
        startStep();
    }
    emit timeout();
}

} // namespace kestrova
