/*
 * Provides the process-wide random source: a 64-bit Mersenne Twister, seeded once from
 * random_device, that draws uniform nanosecond counts under a mutex.
 */
#include "internal/p2p/random_source.h"

#include <mutex>
#include <random>

namespace ksv {
namespace {

class SystemRandomSource final : public RandomSource {
public:
    std::chrono::nanoseconds uniformBelow(std::chrono::nanoseconds bound) override
    {
        if (bound.count() <= 0)
            return std::chrono::nanoseconds::zero();
        // The closed range [0, bound-1] gives the half-open [0, bound). For example, bound 4 ns
        // draws 0 to 3.
        std::uniform_int_distribution<std::chrono::nanoseconds::rep> draw(0, bound.count() - 1);
        // The single engine is shared by every caller, so draws are serialised. The distribution
        // is built before taking the lock.
        std::lock_guard lock(_mutex);
        return std::chrono::nanoseconds(draw(_engine));
    }

private:
    std::mutex _mutex;
    std::mt19937_64 _engine{std::random_device{}()};
};

} // namespace

RandomSource &systemRandomSource()
{
    static SystemRandomSource source;
    return source;
}

} // namespace ksv
