#pragma once

#include "platform/async/shared_result.h"
#include "platform/time/clock.h"

#include <chrono>
#include <optional>

namespace kestrova {

// Waits for `completion` at most `limit`; true when it completed in time.
QCoro::Task<bool> completesWithin(Clock &clock, std::chrono::milliseconds limit,
                                  std::shared_ptr<Completion> completion);

// True when `work` succeeded within `limit`. Work that is cut off keeps running
// on its own; its outcome is then ignored.
inline QCoro::Task<bool> succeedsWithin(Clock &clock, std::chrono::milliseconds limit, QCoro::Task<> work)
{
    auto result = share(std::move(work));
    const bool inTime = co_await completesWithin(clock, limit, result->completion());
    co_return inTime && !result->failed();
}

// The value of `work` when it succeeded within `limit`, otherwise none.
template <class T>
QCoro::Task<std::optional<T>> valueWithin(Clock &clock, std::chrono::milliseconds limit, QCoro::Task<T> work)
{
    auto result = share(std::move(work));
    // Awaited on its own line: GCC 12 mishandles a co_await inside a short-circuit.
    const bool inTime = co_await completesWithin(clock, limit, result->completion());
    if (!inTime || result->failed())
        co_return std::nullopt;
    co_return result->get();
}

} // namespace kestrova
