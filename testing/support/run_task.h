#pragma once

#include <QCoroTask>

namespace kestrova::testing {

// Runs a coroutine to its end on a nested event loop and gives its result.
template <class T>
T runTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace kestrova::testing
