#pragma once

#include "core/account/card_nas_entry.h"
#include "core/connection/connection_profile_fetch.h"
#include "core/connection/endpoint_resolver.h"
#include "core/connection/hydrate_nas_identity.h"
#include "core/connection/nas_plane_result.h"
#include "core/connection/nas_recognize_fn.h"
#include "core/connection/nas_route.h"
#include "core/device/client_link.h"
#include "core/discovery/nas_probes.h"
#include "core/identity/firebase_tokens.h"
#include "core/p2p/p2p_client.h"
#include "platform/state/provider.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kestrova {

class AccountCardStore;
class Clock;
class ConnectionManager;
class NasPurgeGenerations;
class NasTokenStore;

// Signed clients of the account's other NASes. Each NAS gets its own route
// (LAN, custom domain, tunnel, or a direct session as the last resort), its own
// sign-in with the cloud identity when it holds no tokens yet, and one session
// that lives until the network changes or the NAS is forgotten. The active NAS
// is left to the connection manager.
//
// Guard numbers: the network generation rises at every network change, a
// NAS's purge generation when it is forgotten or anybody signs out. A step
// that waited drops its result when one of them changed.
class NasDataPlane : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds recognitionCooldown{300};

    using HydrateFn = std::function<QCoro::Task<std::optional<ConnectionProfile>>(
        ConnectionProfile profile, NasTouch touch, HydrationOptions options)>;

    struct Collaborators {
        Clock &clock;
        NasTokenStore &tokens;
        NasPurgeGenerations &purges;
        P2PClientHandle p2pClient;
        EndpointResolveFn resolve;
        NasHealthProbe healthProbe;
        NasIdentityProbe identityProbe;
        ClientLinkCheck linkCheck;
        ConnectionProfileFetch fetchProfile;
        FreshIdTokenRequest freshIdToken;
        // Looked up when used: reading them up front would create the
        // connection manager (which starts checking at once), the active NAS's
        // client and the account's services along with the data plane.
        std::function<ConnectionManager &()> connectionManager;
        std::function<std::shared_ptr<HttpClient>()> activeNasClient;
        std::function<QString()> lastIdToken;
        NasRecognizeFn recognize;
        std::function<AccountCardStore &()> cardStore;
        HydrateFn hydrate;
    };

    explicit NasDataPlane(Collaborators collaborators);
    ~NasDataPlane() override;

    // At most one runs per NAS: a caller during a run gets the same result.
    // Failures of route resolution, secure storage or the cloud identity
    // reach the caller; everything else becomes a result.
    QCoro::Task<NasPlaneResult> ensureSession(CardNasEntry entry);
    std::shared_ptr<HttpClient> sessionDio(const QString &deviceId) const;

    void invalidate(const QString &deviceId);
    qint64 beginForget(const QString &deviceId);
    QCoro::Task<> purgeNas(QString deviceId);
    void purgeAllSessions();
    void resetP2pCooldowns();
    QCoro::Task<> suspendP2pSessions();
    void onNetworkChanged();

    int networkGeneration() const { return _networkGeneration; }

private:
    // Noted before a wait; the result is dropped when either changed.
    struct Guard {
        int network = 0;
        qint64 purge = 0;
    };
    using Ensure = NasRoute::Ensure;

    QCoro::Task<NasPlaneResult> _ensure(CardNasEntry entry);
    std::optional<NasPlaneResult> _answerForActiveNas(const QString &deviceId);
    QCoro::Task<NasPlaneResult> _openSession(CardNasEntry entry, ResolvedEndpoint route, Guard guard);
    // Signs in with the cloud identity: the answer to give when the sign-in
    // settles it, none when the NAS now holds tokens.
    QCoro::Task<std::optional<NasPlaneResult>> _signIn(QString deviceId, ResolvedEndpoint route, Guard guard);
    std::shared_ptr<HttpClient> _buildClient(const QString &deviceId, const QString &baseUrl);
    QCoro::Task<> _forgetTokensAfterRefusedRenewal(QString deviceId);
    QCoro::Task<> _closeP2p(QString deviceId);
    // Opens the card's NASes again on a new network (those of `collected`
    // when the card cannot be read or is empty).
    QCoro::Task<> _repick(QList<CardNasEntry> collected);

    Guard _guardFor(const QString &deviceId) const;
    bool _purged(const QString &deviceId, const Guard &guard) const;
    bool _networkChanged(const Guard &guard) const { return guard.network != _networkGeneration; }
    bool _superseded(const QString &deviceId, const Guard &guard) const
    {
        return _networkChanged(guard) || _purged(deviceId, guard);
    }
    NasRoute &_route(const QString &deviceId);
    bool _holdsP2pSession(const QString &deviceId) const;

    // Direct sessions and LAN hints of these NASes.
    QCoro::Task<std::optional<ResolvedEndpoint>> _dialP2p(CardNasEntry entry, P2PClientHandle client);
    QCoro::Task<std::optional<ResolvedEndpoint>> _dialNewP2pSession(CardNasEntry entry, P2PClientHandle client,
                                                                    Guard guard);
    QCoro::Task<std::optional<ResolvedEndpoint>> _checkLiveP2pSession(QString deviceId, QString url,
                                                                      P2PClientHandle client, Guard guard);
    QCoro::Task<> _refreshLanHints(CardNasEntry entry, std::shared_ptr<HttpClient> client, qint64 purge);

    // Route decisions, at debug level, about one NAS.
    static void _logRoute(const QString &deviceId, const QString &message);

    static inline const QString _component = QStringLiteral("dataplane");

    Clock &_clock;
    NasTokenStore &_tokens;
    NasPurgeGenerations &_purges;
    P2PClientHandle _p2pClient;
    EndpointResolveFn _resolve;
    NasHealthProbe _healthProbe;
    NasIdentityProbe _identityProbe;
    ClientLinkCheck _linkCheck;
    ConnectionProfileFetch _fetchProfile;
    FreshIdTokenRequest _freshIdToken;
    std::function<ConnectionManager &()> _connectionManager;
    std::function<std::shared_ptr<HttpClient>()> _activeNasClient;
    std::function<QString()> _lastIdToken;
    NasRecognizeFn _recognize;
    std::function<AccountCardStore &()> _cardStore;
    HydrateFn _hydrate;

    int _networkGeneration = 0;
    // One per NAS asked for, never erased: clients built over a NAS's token
    // store may outlive its session.
    std::map<QString, NasRoute> _routes;
};

extern const Provider<NasDataPlane> nasDataPlaneProvider;

} // namespace kestrova
