/*
 * Turns the shared reporter into a reported signal that fires only when the latest report differs
 * from the last one forwarded. It also supplies a one-shot check wrapped as a coroutine task.
 */
#include "core/device/connectivity_changes.h"

#include "core/device/client_link.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

QCoro::Task<ConnectivityKinds> checkOnce(ConnectivityReporter *reporter)
{
    // The reporter's check runs synchronously inside the task. An exception it throws comes out at
    // the caller's co_await.
    co_return reporter->check();
}

} // namespace

ConnectivityChanges::ConnectivityChanges(ConnectivityReporter *reporter)
{
    if (!reporter)
        return;
    // Seeding with the current report means a changed signal that repeats it is not forwarded.
    _last = reporter->latest();
    connect(reporter, &ConnectivityReporter::changed, this, [this, reporter] {
        // Signals during a failed stream or before any report are dropped, and _last keeps its
        // value.
        if (reporter->streamFailed() || !reporter->latest() || reporter->latest() == _last)
            return;
        _last = reporter->latest();
        emit reported(*_last);
    });
}

const Provider<ConnectivityChanges> connectivityChangesProvider{"connectivityChanges", [](Container &c) {
    if (runningUnderUiTest())
        return std::make_unique<ConnectivityChanges>();
    return std::make_unique<ConnectivityChanges>(&c.read(connectivityStreamProvider));
}};

const Provider<ConnectivityCheck> connectivityCheckProvider{"connectivityCheck", [](Container &c) {
    // The test check completes at once with an empty report.
    if (runningUnderUiTest())
        return std::make_unique<ConnectivityCheck>([]() -> QCoro::Task<ConnectivityKinds> { co_return {}; });
    ConnectivityReporter &reporter = c.read(connectivityStreamProvider);
    return std::make_unique<ConnectivityCheck>([&reporter] { return checkOnce(&reporter); });
}};

} // namespace kestrova
