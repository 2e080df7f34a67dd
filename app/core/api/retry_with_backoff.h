#pragma once

#include "platform/time/clock.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kestrova {

// Runs `action` up to three times in all, waiting 300 ms and then 600 ms
// between attempts, while `shouldRetry` accepts the failure. A programming
// error (a std::logic_error, or anything that is not a std::exception) is
// passed on at once.
template <class T>
QCoro::Task<T> retryWithBackoff(Clock &clock, std::function<QCoro::Task<T>()> action,
                                std::function<bool(const std::exception &)> shouldRetry)
{
    constexpr int maxAttempts = 3;
    std::chrono::milliseconds delay{300};
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        bool retry = false;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await action();
                co_return;
            } else {
                co_return co_await action();
            }
        } catch (const std::logic_error &) {
            throw;
        } catch (const std::exception &error) {
            failure = std::current_exception();
            retry = attempt < maxAttempts && shouldRetry(error);
        }
        if (!retry)
            std::rethrow_exception(failure);
        co_await clock.sleep(delay);
        delay *= 2;
    }
}

} // namespace kestrova
