#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

namespace kestrova {

namespace detail {
// Logs the failure being handled of a detached task.
void logDetachedFailure(const QString &component, bool ownerGone);
} // namespace detail

// Runs `task` to its end on its own, for work that nobody awaits; its value is
// discarded. A failure is logged under `component` at warn level, unless
// `context` (may be null: no owner) was destroyed by then: the work no longer
// matters and the failure is logged at debug level only. The context is only
// watched, never touched; the task guards whatever it uses itself.
template <class T>
void detach(QCoro::Task<T> task, QObject *context, QString component)
{
    // The returned task is dropped: this coroutine owns `task` and ends with it.
    [](QCoro::Task<T> task, QPointer<QObject> context, bool owned, QString component) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            detail::logDetachedFailure(component, owned && !context);
        }
    }(std::move(task), context, context != nullptr, std::move(component));
}

} // namespace kestrova
