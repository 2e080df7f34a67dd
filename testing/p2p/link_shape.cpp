/*
 * Describes one emulated link direction and converts it to and from five program arguments.
 * PathSchedule turns it into per-packet fates: a Bernoulli loss draw, then a single rate-limited
 * sender with a byte-limited queue that tracks when the link falls idle.
 */
#include "p2p/link_shape.h"

#include <algorithm>
#include <cstdio>

namespace ksv::testing {

using namespace std::chrono_literals;

LinkShape LinkShape::wan()
{
    LinkShape shape;
    shape.oneWayDelay = 10ms;
    shape.lossRate = 0.001;
    shape.bitsPerSecond = 1'000'000'000;
    const auto roundTrip = std::chrono::duration<double>(2 * shape.oneWayDelay).count();
    // One bandwidth-delay product: 0.02 s × 1e9 bit/s ÷ 8 = 2,500,000 bytes.
    shape.queueBytes = static_cast<std::uint64_t>(roundTrip * static_cast<double>(shape.bitsPerSecond) / 8);
    return shape;
}

LinkShape LinkShape::unshaped()
{
    return LinkShape{};
}

std::vector<std::string> LinkShape::toArguments() const
{
    char loss[32];
    // %.17g prints enough digits for stod to give back the same double.
    std::snprintf(loss, sizeof loss, "%.17g", lossRate);
    return {std::to_string(oneWayDelay.count()), loss, std::to_string(bitsPerSecond), std::to_string(queueBytes),
            std::to_string(seed)};
}

// The order is delay in nanoseconds, loss, rate, queue, seed. A bad number makes a std::sto* call
// throw, which returns false, possibly after earlier fields of *shape were written. A negative
// delay or a loss outside 0..1 is rejected.
bool LinkShape::fromArguments(const std::vector<std::string> &arguments, LinkShape *shape)
{
    if (arguments.size() != 5)
        return false;
    try {
        shape->oneWayDelay = std::chrono::nanoseconds(std::stoll(arguments[0]));
        shape->lossRate = std::stod(arguments[1]);
        shape->bitsPerSecond = std::stoull(arguments[2]);
        shape->queueBytes = std::stoull(arguments[3]);
        shape->seed = std::stoull(arguments[4]);
    } catch (const std::exception &) {
        return false;
    }
    return shape->oneWayDelay.count() >= 0 && shape->lossRate >= 0 && shape->lossRate <= 1;
}

PathSchedule::PathSchedule(const LinkShape &shape) : _shape(shape), _random(shape.seed), _loss(shape.lossRate) {}

PathSchedule::Admission PathSchedule::admit(Clock::time_point now, std::size_t bytes)
{
    // Loss first, as on a path whose lossy hop lies before the bottleneck.
    if (_loss(_random))
        return {Fate::lost, {}};
    // Without a rate the packet only takes the delay and never waits.
    if (_shape.bitsPerSecond == 0)
        return {Fate::passes, now + _shape.oneWayDelay};
    // _busyUntil starts at the clock's epoch, so the first packet starts now.
    const Clock::time_point starts = std::max(now, _busyUntil);
    const std::chrono::nanoseconds waiting = starts - now;
    // The packet fits when its wait plus its own sending time is within the time to drain
    // queueBytes. With wan() and 1500 bytes: 12 µs to send and 20 ms of queue, so a link busy
    // 19.995 ms ahead overflows.
    if (transmissionTime(_shape.queueBytes) < waiting + transmissionTime(bytes))
        return {Fate::overflows, {}};
    _busyUntil = starts + transmissionTime(bytes);
    return {Fate::passes, _busyUntil + _shape.oneWayDelay};
}

std::chrono::nanoseconds PathSchedule::transmissionTime(std::uint64_t bytes) const
{
    // Example: 1500 bytes at 1 Gbit/s gives 1500 × 8 × 1e9 / 1e9 = 12,000 ns. Only admit calls
    // this, after ruling out a zero rate.
    return std::chrono::nanoseconds(bytes * 8 * 1'000'000'000 / _shape.bitsPerSecond);
}

} // namespace ksv::testing
