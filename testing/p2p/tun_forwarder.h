#pragma once

#include "p2p/link_shape.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ksv::testing {

// One direction of an emulated link: moves IP packets from one TUN device to
// another, each when its schedule lets it leave, and drops the rest.
class TunForwarder {
public:
    struct Counts {
        std::uint64_t passed = 0;
        std::uint64_t lost = 0;
        std::uint64_t overflowed = 0;
    };

    TunForwarder(int from, int to, const LinkShape &shape);
    TunForwarder(const TunForwarder &) = delete;
    TunForwarder &operator=(const TunForwarder &) = delete;

    // Forwards on the calling thread for as long as the process lives.
    [[noreturn]] void run();
    // Safe from any thread.
    Counts counts() const;

private:
    using Clock = PathSchedule::Clock;
    struct InFlight {
        std::size_t bytes;
        Clock::time_point leaves;
    };

    // Reads what waits on the input; false when nothing did.
    bool receive();
    void sendDue(Clock::time_point now);
    std::byte *slot(std::size_t index) const;

    int _from;
    int _to;
    PathSchedule _schedule;
    // Packets on their way, a ring in the order they arrived, which is the
    // order they leave: every packet waits the same delay behind the same rate.
    std::unique_ptr<std::byte[]> _slots;
    std::vector<InFlight> _inFlight;
    std::size_t _first = 0;
    std::size_t _count = 0;
    std::atomic<std::uint64_t> _passed{0};
    std::atomic<std::uint64_t> _lost{0};
    std::atomic<std::uint64_t> _overflowed{0};
};

} // namespace ksv::testing
