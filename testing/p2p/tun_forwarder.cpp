#include "p2p/tun_forwarder.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

namespace ksv::testing {
namespace {

// Room for any packet of a 1500-byte MTU.
constexpr std::size_t slotBytes = 2048;
// Far more than one bandwidth-delay product of full packets at 1 Gbit/s and
// 20 ms, so that only the schedule's queue limit drops.
constexpr std::size_t ringSlots = 16384;
// Packets read before the due ones are written again.
constexpr int receiveBatch = 256;
// While traffic flows, a pass takes everything that arrived and releases
// everything due at most this often, instead of waking for each packet (a
// packet leaves up to this much late; at 1 Gbit/s about nine packets a pass).
constexpr timespec passInterval{0, 100'000};
// Sleeps end within a few microseconds of their time, not the default 50.
constexpr unsigned long timerSlackNanoseconds = 1000;

timespec durationUntil(std::chrono::steady_clock::time_point when, std::chrono::steady_clock::time_point now)
{
    const auto left = std::max(when - now, std::chrono::steady_clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

} // namespace

TunForwarder::TunForwarder(int from, int to, const LinkShape &shape)
    : _from(from),
      _to(to),
      _schedule(shape),
      // One slot more than the ring holds: where a packet that finds it full is read to be dropped.
      _slots(std::make_unique_for_overwrite<std::byte[]>((ringSlots + 1) * slotBytes)),
      _inFlight(ringSlots)
{
    ::fcntl(_from, F_SETFL, ::fcntl(_from, F_GETFL) | O_NONBLOCK);
}

void TunForwarder::run()
{
    ::prctl(PR_SET_TIMERSLACK, timerSlackNanoseconds);
    pollfd readable{_from, POLLIN, 0};
    for (;;) {
        const bool arrived = receive();
        const Clock::time_point now = Clock::now();
        sendDue(now);
        if (arrived) {
            ::clock_nanosleep(CLOCK_MONOTONIC, 0, &passInterval, nullptr);
        } else if (_count) {
            const timespec wait = durationUntil(_inFlight[_first].leaves, now);
            ::ppoll(&readable, 1, &wait, nullptr);
        } else {
            ::ppoll(&readable, 1, nullptr, nullptr);
        }
    }
}

TunForwarder::Counts TunForwarder::counts() const
{
    return {_passed.load(std::memory_order_relaxed), _lost.load(std::memory_order_relaxed),
            _overflowed.load(std::memory_order_relaxed)};
}

bool TunForwarder::receive()
{
    int i = 0;
    for (; i < receiveBatch; ++i) {
        const bool full = _count == ringSlots;
        const std::size_t last = (_first + _count) % ringSlots;
        const ssize_t got = ::read(_from, slot(full ? ringSlots : last), slotBytes);
        if (got <= 0)
            break;
        if (full) {
            _overflowed.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const auto admission = _schedule.admit(Clock::now(), static_cast<std::size_t>(got));
        switch (admission.fate) {
        case PathSchedule::Fate::passes:
            _inFlight[last] = {static_cast<std::size_t>(got), admission.leaves};
            ++_count;
            _passed.fetch_add(1, std::memory_order_relaxed);
            break;
        case PathSchedule::Fate::lost:
            _lost.fetch_add(1, std::memory_order_relaxed);
            break;
        case PathSchedule::Fate::overflows:
            _overflowed.fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    return i > 0;
}

void TunForwarder::sendDue(Clock::time_point now)
{
    while (_count && _inFlight[_first].leaves <= now) {
        // A write the receiving side refuses is a packet lost on the way.
        [[maybe_unused]] const ssize_t written = ::write(_to, slot(_first), _inFlight[_first].bytes);
        _first = (_first + 1) % ringSlots;
        --_count;
    }
    // An empty ring starts over at its first slot, which is still in the cache.
    if (!_count)
        _first = 0;
}

std::byte *TunForwarder::slot(std::size_t index) const
{
    return _slots.get() + index * slotBytes;
}

} // namespace ksv::testing
