/*
 * Shares one task's outcome among many waiters: share() runs the task detached and stores its
 * value or error, and the shared completion wakes everyone waiting. awaitShared() waits on that
 * completion, then returns the stored value or rethrows the stored error. Results start out
 * pending and become value or error once.
 */
#pragma once

#include "platform/async/completion.h"
#include "platform/async/detach.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <type_traits>
#include <variant>

namespace kestrova {

// The outcome of one running operation that several callers await; each gets
// the same value, or the same error rethrown.
template <class T>
class SharedResult {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool isDone() const { return _completion->isDone(); }
    // Index 2 is the stored exception; index 0 is pending and index 1 is a value.
    bool failed() const { return _outcome.index() == 2; }
    const std::shared_ptr<Completion> &completion() const { return _completion; }

    // The outcome is stored before complete() emits, so waiters woken by that signal already see
    // it.
    void resolve(Value value)
    {
        _outcome.template emplace<1>(std::move(value));
        _completion->complete();
    }
    void fail(std::exception_ptr error)
    {
        _outcome.template emplace<2>(std::move(error));
        _completion->complete();
    }

    // Only once done.
    T get() const
    {
        // Before the result is done the variant still holds Pending, so std::get<1> throws
        // std::bad_variant_access.
        if (failed())
            std::rethrow_exception(std::get<2>(_outcome));
        if constexpr (!std::is_void_v<T>)
            return std::get<1>(_outcome);
    }

private:
    // Marks a result that is neither resolved nor failed; a default-built variant holds it.
    struct Pending {};
    std::variant<Pending, Value, std::exception_ptr> _outcome;
    // Shared so that waiters and timeouts can hold the completion independently of this result.
    std::shared_ptr<Completion> _completion = std::make_shared<Completion>();
};

// Runs `task` on its own and hands out its outcome to any number of waiters.
template <class T>
std::shared_ptr<SharedResult<T>> share(QCoro::Task<T> task)
{
    auto result = std::make_shared<SharedResult<T>>();
    // No owner is passed, and the inner coroutine catches every failure itself, so the detached
    // task never reports one.
    detach(
        [](QCoro::Task<T> task, std::shared_ptr<SharedResult<T>> result) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await task;
                    result->resolve({});
                } else {
                    result->resolve(co_await task);
                }
            } catch (...) {
                // The error is kept for every waiter instead of being logged here.
                result->fail(std::current_exception());
            }
        }(std::move(task), result),
        nullptr, QStringLiteral("async"));
    // Returned at once; the task runs on its own.
    return result;
}

// Waits for the shared result, then returns its value or rethrows its error, so several callers
// get the same outcome.
template <class T>
QCoro::Task<T> awaitShared(std::shared_ptr<SharedResult<T>> result)
{
    co_await Completion::wait(result->completion());
    co_return result->get();
}

} // namespace kestrova
