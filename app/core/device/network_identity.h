#pragma once

#include "core/device/connectivity_changes.h"
#include "core/device/interface_addresses.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"
#include "platform/time/clock.h"

#include <QStringList>

#include <memory>

namespace kestrova {

// A counter that rises whenever this computer may have moved to another
// network: the set of link kinds changed, or a private address appeared.
// Consumers react to each change of the value, never to its size.
class NetworkIdentity : public StateNotifier<int> {
    Q_OBJECT
public:
    NetworkIdentity(Clock &clock, ConnectivityCheck check, ConnectivityChanges &changes, LocalAddressList addresses);
    ~NetworkIdentity() override;

private:
    QCoro::Task<> followLinkKinds(ConnectivityCheck check);
    void onReport(ConnectivityKinds kinds);
    void poll();
    void raise() { set(value() + 1); }

    Clock &_clock;
    ConnectivityChanges &_changes;
    LocalAddressList _addresses;
    ConnectivityKinds _lastKinds; // sorted; empty until the first report
    QStringList _lastAddresses;
    std::unique_ptr<Timer> _poll;
};

extern const Provider<NetworkIdentity> networkIdentityProvider;

} // namespace kestrova
