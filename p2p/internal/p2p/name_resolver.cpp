/*
 * Resolves host names to TCP endpoints and races a resolution against a deadline.
 * SystemNameResolver wraps asio's TCP resolver and reports failure in the result instead of
 * throwing. resolveBefore spawns answerRace, which stores the answer in a shared Race and cancels
 * its timer. Meanwhile the caller waits on that timer and returns whichever came first. Race is
 * held by shared_ptr, so a resolution that finishes after the deadline still writes into live
 * memory.
 */
#include "internal/p2p/name_resolver.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace ksv {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class SystemNameResolver final : public NameResolver {
public:
    // redirect_error puts a failure into resolution.error instead of throwing. The results are
    // then empty, so the loop adds no endpoints.
    asio::awaitable<Resolution> resolve(std::string host, std::string port) override
    {
        Resolution resolution;
        tcp::resolver resolver(co_await asio::this_coro::executor);
        const auto results =
            co_await resolver.async_resolve(host, port, asio::redirect_error(asio::use_awaitable, resolution.error));
        for (const auto &entry : results)
            resolution.endpoints.push_back(entry.endpoint());
        co_return resolution;
    }
};

// Shared by the waiting caller and the resolution, which may outlive it.
struct Race {
    explicit Race(const asio::any_io_executor &executor, std::chrono::steady_clock::time_point deadline)
        : timer(executor, deadline)
    {
    }

    // Set only by answerRace. It is still empty when the deadline fires first.
    std::optional<NameResolver::Resolution> answer;
    asio::steady_timer timer; // fires at the deadline; the answer cancels it
};

// The shared pointers are taken by value, so the race and the resolver stay alive even after
// resolveBefore has returned timed_out.
asio::awaitable<void> answerRace(std::shared_ptr<Race> race, std::shared_ptr<NameResolver> resolver, std::string host,
                                 std::string port)
{
    race->answer = co_await resolver->resolve(std::move(host), std::move(port));
    // Cancelling ends the caller's async_wait early with an aborted error. The caller ignores that
    // error and looks only at the answer.
    race->timer.cancel();
}

} // namespace

std::shared_ptr<NameResolver> systemNameResolver()
{
    // One instance is created on the first call, with thread-safe static initialisation, and
    // shared by every caller.
    static const auto resolver = std::make_shared<SystemNameResolver>();
    return resolver;
}

asio::awaitable<NameResolver::Resolution> resolveBefore(std::shared_ptr<NameResolver> resolver, std::string host,
                                                        std::string port,
                                                        std::chrono::steady_clock::time_point deadline)
{
    const auto executor = co_await asio::this_coro::executor;
    const auto race = std::make_shared<Race>(executor, deadline);
    // Both coroutines run on the caller's executor (a strand): the answer is
    // set and the timer cancelled without a lock.
    asio::co_spawn(executor, answerRace(race, std::move(resolver), std::move(host), std::move(port)), asio::detached);
    // If the answer is already in, there is nothing to wait for.
    if (!race->answer) {
        boost::system::error_code ec;
        // A deadline already in the past makes the wait complete at once.
        co_await race->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    // Still no answer after the wait means the timer reached the deadline, so the result is
    // timed_out with no endpoints.
    if (!race->answer)
        co_return NameResolver::Resolution{asio::error::timed_out, {}};
    co_return std::move(*race->answer);
}

} // namespace ksv
