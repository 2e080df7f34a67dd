#pragma once

#include "core/device/connectivity_changes.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

namespace kestrova {

// Whether this computer has any network link: true until the platform's first
// report says otherwise, then following its reports.
class DeviceConnectivity : public StateNotifier<bool> {
    Q_OBJECT
public:
    DeviceConnectivity(ConnectivityCheck check, ConnectivityChanges &changes);

    // Not empty and not only `none`.
    static bool hasNetwork(const ConnectivityKinds &kinds);

private:
    QCoro::Task<> start(ConnectivityCheck check);

    ConnectivityChanges &_changes;
};

extern const Provider<DeviceConnectivity> deviceOnlineProvider;

} // namespace kestrova
