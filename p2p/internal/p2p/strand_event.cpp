/*
 * Uses a steady timer that never expires on its own as a wake-up signal: waiters suspend on it,
 * and notify cancels it, resuming them with operation_aborted.
 */
#include "internal/p2p/strand_event.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ksv {

namespace asio = boost::asio;

StrandEvent::StrandEvent(const Strand &strand) : _timer(strand, std::chrono::steady_clock::time_point::max()) {}

void StrandEvent::notify()
{
    // Skipped when no one waits, so a notification per packet leaves the timer alone.
    if (!_armed)
        return;
    _armed = false;
    _timer.cancel();
}

asio::awaitable<void> StrandEvent::wait()
{
    boost::system::error_code ec;
    _armed = true;
    co_await _timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<bool> StrandEvent::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    _timer.expires_at(deadline);
    boost::system::error_code ec;
    _armed = true;
    co_await _timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Restores the never-expiring time so a later plain wait does not end at this deadline.
    _timer.expires_at(std::chrono::steady_clock::time_point::max());
    // True only when notify cancelled the wait; a timer that expires reports no error.
    co_return ec == asio::error::operation_aborted;
}

} // namespace ksv
