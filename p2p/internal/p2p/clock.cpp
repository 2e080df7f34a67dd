/*
 * Provides the real clock as a function-local static SystemClock, built once on first use and
 * backed by steady_clock and this_thread::sleep_until.
 */
#include "internal/p2p/clock.h"

#include <thread>

namespace ksv {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepUntil(TimePoint until) override { std::this_thread::sleep_until(until); }
};

} // namespace

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace ksv
