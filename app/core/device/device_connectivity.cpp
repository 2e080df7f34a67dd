/*
 * Publishes whether any link exists. The constructor launches start as a detached task, which
 * awaits one check, sets the value from it and only then subscribes to ConnectivityChanges.
 * Reports that arrive before the first check completes are therefore not applied.
 */
#include "core/device/device_connectivity.h"

#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QPointer>

#include <algorithm>

namespace kestrova {

DeviceConnectivity::DeviceConnectivity(ConnectivityCheck check, ConnectivityChanges &changes)
    : StateNotifier<bool>(true), _changes(changes)
{
    detach(start(std::move(check)), this, QStringLiteral("device"));
}

bool DeviceConnectivity::hasNetwork(const ConnectivityKinds &kinds)
{
    // For example, {} and {none} both give false, and {none, wifi} gives true.
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectivityKind kind) { return kind != ConnectivityKind::none; });
}

QCoro::Task<> DeviceConnectivity::start(ConnectivityCheck check)
{
    // The QPointer shows whether the object was destroyed during the awaited check; if so, the
    // task returns without touching it.
    QPointer self(this);
    try {
        const ConnectivityKinds kinds = co_await check();
        if (!self)
            co_return;
        set(hasNetwork(kinds));
        // The subscription is made only after a successful check. When the check throws, later
        // reports are never followed.
        connect(&_changes, &ConnectivityChanges::reported, this,
                [this](const ConnectivityKinds &report) { set(hasNetwork(report)); });
    } catch (...) {
        // The value stays as it was.
        ignoreFailure(QStringLiteral("device"), QStringLiteral("checking the connectivity"));
    }
}

const Provider<DeviceConnectivity> deviceOnlineProvider{"deviceOnline", [](Container &c) {
    ConnectivityChanges &changes = c.read(connectivityChangesProvider);
    return std::make_unique<DeviceConnectivity>(c.read(connectivityCheckProvider), changes);
}};

} // namespace kestrova
