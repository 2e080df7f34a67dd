#pragma once

#include "internal/p2p/runtime.h"

#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace ksv {

// Wakes the coroutines of one strand that wait for a change of state. It
// keeps no flag: waiters check their condition before each wait, and since
// checks, waits and notifications all run on the strand, no wake-up is lost.
class StrandEvent {
public:
    explicit StrandEvent(const Strand &strand);

    // Wakes every current waiter.
    void notify();
    boost::asio::awaitable<void> wait();
    // False when `deadline` passed before a notification.
    boost::asio::awaitable<bool> waitUntil(std::chrono::steady_clock::time_point deadline);

private:
    boost::asio::steady_timer _timer;
    // Someone waits that no notification has woken yet. Notifications come
    // per packet; each cancel would lock the loop's timer queue.
    bool _armed = false;
};

} // namespace ksv
