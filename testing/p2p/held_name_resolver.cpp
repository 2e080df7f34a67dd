#include "p2p/held_name_resolver.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ksv::testing {

namespace asio = boost::asio;

asio::awaitable<NameResolver::Resolution> HeldNameResolver::resolve(std::string, std::string port)
{
    // Expiring at time_point::max, this timer wakes only when release() cancels it.
    auto hold = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                     std::chrono::steady_clock::time_point::max());
    bool held = false;
    {
        std::lock_guard lock(_mutex);
        ++_resolutions;
        // After release() nothing is parked, so later calls answer at once.
        if (!_released) {
            _held.push_back(hold);
            held = true;
        }
    }
    if (held) {
        boost::system::error_code ec;
        co_await hold->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    // The host is ignored; a non-numeric port makes stoul throw.
    const auto number = static_cast<std::uint16_t>(std::stoul(port));
    co_return Resolution{{}, {asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), number)}};
}

void HeldNameResolver::release()
{
    std::lock_guard lock(_mutex);
    _released = true;
    // Each timer is cancelled on its own executor, where its wait runs.
    for (const auto &hold : _held)
        asio::post(hold->get_executor(), [hold] { hold->cancel(); });
    // Cleared, so the parked timers stay owned only by their waiting coroutines and the posted
    // handlers.
    _held.clear();
}

int HeldNameResolver::resolutions() const
{
    std::lock_guard lock(_mutex);
    return _resolutions;
}

} // namespace ksv::testing
