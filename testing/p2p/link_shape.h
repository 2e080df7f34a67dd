#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ksv::testing {

// How one direction of an emulated link treats packets: a fixed delay,
// random loss drawn from a seeded generator, and a rate with a drop-tail
// queue in front of it.
struct LinkShape {
    std::chrono::nanoseconds oneWayDelay{0};
    double lossRate = 0;             // each packet's chance to vanish, 0..1
    std::uint64_t bitsPerSecond = 0; // 0: no rate, so no queue either
    std::uint64_t queueBytes = 0;    // what may wait for the rate before the tail drops
    std::uint64_t seed = 1;

    // A home's path to its NAS across the internet: 10 ms each way, 0.1 %
    // loss, 1 Gbit/s, and a queue of one bandwidth-delay product.
    static LinkShape wan();
    // Every packet at once: what the forwarder itself costs.
    static LinkShape unshaped();

    // The shape as a program's arguments, and back; false when they are not one.
    std::vector<std::string> toArguments() const;
    static bool fromArguments(const std::vector<std::string> &arguments, LinkShape *shape);
};

// One direction's timetable: when each packet offered to it leaves the far
// end, or that it does not.
class PathSchedule {
public:
    using Clock = std::chrono::steady_clock;
    enum class Fate { passes, lost, overflows };
    struct Admission {
        Fate fate;
        Clock::time_point leaves; // when it passes
    };

    explicit PathSchedule(const LinkShape &shape);

    Admission admit(Clock::time_point now, std::size_t bytes);

private:
    std::chrono::nanoseconds transmissionTime(std::uint64_t bytes) const;

    LinkShape _shape;
    std::mt19937_64 _random;
    std::bernoulli_distribution _loss;
    // When the rate has sent everything admitted so far.
    Clock::time_point _busyUntil{};
};

} // namespace ksv::testing
