#pragma once

#include "core/api/auth_results.h"
#include "core/nas/connection_profile.h"
#include "features/discovery/discovery_state.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class Container;

// Finds the NASes this computer can reach and turns the one the user chose
// into a NAS session for the signed-in cloud user: by recognition, a claim
// PIN, an invite code or an access request an admin approves. Every NAS it
// connects to is left as the cached connection and on the account card.
class DiscoveryController : public StateNotifier<DiscoveryState> {
    Q_OBJECT
public:
    explicit DiscoveryController(Container &container);

    const DiscoveryState &state() const { return value(); }

    // Replaces the list: the NAS on this computer, then the mDNS answers, the
    // LAN sweep (on Wi-Fi and Ethernet only) and last the cached NAS when no
    // source found it. Keeps the selection.
    QCoro::Task<> scan();
    void select(NasDevice device);
    // True when the selected NAS recognised the user or asks for a two-factor
    // step; never throws, and clears the active NAS when it gives false.
    QCoro::Task<bool> tryAutoConnect();
    // Claims the selected NAS with its PIN, or joins a claimed one with an
    // invite code. False only with nothing selected; a refusal throws
    // ClaimFailureException after clearing the active NAS.
    QCoro::Task<bool> connect(QString code);
    // Errors reach the caller as they came.
    QCoro::Task<> requestLiveAccess();
    QCoro::Task<> confirmLiveAccess(QString code);
    bool consumeJustClaimed();
    void rearmJustClaimed();

private:
    QCoro::Task<NasDevice> _rememberedNas(ConnectionProfile profile);
    QCoro::Task<QString> _idToken();
    QCoro::Task<> _keepProfile(ConnectionProfile profile);
    QCoro::Task<bool> _settleClaimedDevice(ConnectionProfile profile, TokenPair pair);
    QCoro::Task<> _retireStaleEntry(ConnectionProfile profile, std::optional<QString> registryKey);
    QCoro::Task<bool> _completeAuth(AuthGateResult result, ConnectionProfile profile);
    void _clearActiveNas();
    void _update(const std::function<void(DiscoveryState &)> &change);

    Container &_container;
};

// Lives as long as the application, so the list and the hints survive the screens.
extern const Provider<DiscoveryController> discoveryControllerProvider;
// The cached connection profile, as the scan and auto-connect read it.
extern const Provider<CachedProfileLoader> discoveryCachedProfileProvider;

} // namespace kestrova
