#pragma once

#include <QCoroTask>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kestrova::testing {

// The failure of a finished coroutine as E, or none when it did not fail with an E.
struct TaskFailure {
    std::exception_ptr error;

    template <class E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// What a started coroutine came to: still running, a value, or a failure.
// Tests that move virtual time start a coroutine, advance, and look here.
template <class T>
struct TaskOutcome : TaskFailure {
    bool done = false;
    std::optional<T> value;
};

template <>
struct TaskOutcome<void> : TaskFailure {
    bool done = false;
};

// Starts watching a coroutine; the outcome fills in when it ends.
template <class T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<TaskOutcome<T>> into) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await running;
            else
                into->value = co_await running;
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Lets events run until `condition` holds, for waits on real I/O (never for
// timing rules, which run on the virtual clock). False when it never held.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

} // namespace kestrova::testing
