#pragma once

#include "core/account/card_device_registry.h"
#include "core/connection/connection_probe_providers.h"
#include "core/connection/connection_profile_fetch.h"
#include "core/connection/endpoint_race.h"
#include "core/connection/lan_hint_schedule.h"
#include "core/connection/live_transport_health.h"
#include "core/connection/p2p_backoff_policy.h"
#include "core/connection/transfer_holds.h"
#include "core/connection/transport_stability_policy.h"
#include "core/device/client_link.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/nas_rediscovery.h"
#include "core/identity/firebase_tokens.h"
#include "core/nas/connection_profile.h"
#include "core/nas/nas_connection_state.h"
#include "core/p2p/p2p_client.h"
#include "platform/async/shared_result.h"
#include "platform/logging/log_entry.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"
#include "platform/time/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace kestrova {

class DeviceConnectivity;
class DeviceRegistry;
class NasPurgeGenerations;
class NasTokenStore;
class NetworkIdentity;
class P2PStats;
class RefusalRememberingStorage;
class RevocableTokenStore;
class SecureStorage;

// Chooses and keeps the route to the active NAS. It runs one connection check
// at a time (every 5 s, on demand, and after every change of profile, network
// or application state): the cheap routes (LAN, custom domain) are raced, a
// live direct session is kept while it answers, a new one is dialled when due,
// then the tunnel, then a search for the NAS's new local address. The result
// passes the route hysteresis and is published only when it changed.
//
// Guard numbers: the generation rises when the profile is replaced (and when
// a stuck check is abandoned), the episode starts a fresh search with
// back-offs and hysteresis reset, the NAS's purge generation rises when it is
// forgotten. A step that waited drops its result when one of them changed.
class ConnectionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeUrl READ activeUrl NOTIFY activeUrlChanged)
    Q_PROPERTY(QString transport READ transportName NOTIFY stateChanged)
    Q_PROPERTY(bool offline READ isOffline NOTIFY stateChanged)
    Q_PROPERTY(bool directFailed READ directFailed NOTIFY stateChanged)
    Q_PROPERTY(bool verifying READ verifying NOTIFY stateChanged)
    // A map (kind, message, dbVersion, binaryVersion, minBinaryVersion), or
    // null while the route reports no recovery condition.
    Q_PROPERTY(QVariant recovery READ recoveryValue NOTIFY stateChanged)

public:
    using TransferKey = TransferHolds::Key;

    static constexpr std::chrono::seconds probeInterval{5};
    static constexpr std::chrono::seconds stuckCheckLimit{90};
    static constexpr std::chrono::seconds dialLimit{60};
    static constexpr std::chrono::seconds completionInterval{30};
    static constexpr std::chrono::seconds resumeEpisodeGap{2};
    static constexpr std::chrono::seconds lanSwitchCheckLimit{5};

    // All created before the manager and outliving it.
    struct Collaborators {
        Clock &clock;
        SecureStorage &storage;
        CachedProfileLoader loadCached;
        NasTokenStore &tokens;
        RevocableTokenStore &activeTokens;
        NasPurgeGenerations &purges;
        StateNotifier<std::optional<QString>> &p2pSkipReason;
        ClientLinkCheck linkCheck;
        P2PClientHandle p2p;
        P2PStats &stats;
        ProbeClientFactory newProbeClient;
        ConnectionCheckProbe checkProbe;
        DeviceRegistry &registry;
        CardNasProfileLookup cardProfile;
        ConnectionProfileFetch fetchProfile;
        FreshIdTokenRequest freshIdToken;
        NetworkIdentity &network;
        DeviceConnectivity &online;
        NasRediscovery rediscovery;
        LocalRecoveryFinder localRecovery;
        bool isDesktop = false;
        bool isWeb = false;
        std::optional<QString> servingOrigin;
    };

    explicit ConnectionManager(Collaborators collaborators);
    ~ConnectionManager() override;

    const NasConnectionState &state() const { return _state; }
    const std::optional<ConnectionProfile> &profile() const { return _profile; }
    std::optional<Timestamp> lastProbeAt() const { return _lastProbeAt; }

    QString activeUrl() const { return _state.url; }
    QString transportName() const { return connTransportName(_state.transport); }
    bool isOffline() const { return _state.transport == ConnTransport::offline; }
    bool directFailed() const { return _state.directFailed; }
    bool verifying() const { return _state.verifying; }
    QVariant recoveryValue() const;

    // Replaces the active NAS's profile (none: no NAS is active) and checks.
    QCoro::Task<> configure(std::optional<ConnectionProfile> profile);
    // configure, plus the cached copy and the device registry.
    QCoro::Task<> applyProfile(ConnectionProfile profile);
    QCoro::Task<> applyRemoteAccess(CloudflareDetails tunnel, CustomDomainDetails domain, P2PDetails direct);
    // The single-flight check: callers during a check share it.
    QCoro::Task<> probe();
    // A fresh episode after the running check, then a check.
    QCoro::Task<> reconnect();
    // The application came back to the foreground.
    QCoro::Task<> resume();
    // Forgets the NAS and publishes offline; starts no check.
    void signOutReset();

    // What the transfer code reports, so that a route is not switched under a
    // transfer between piece boundaries.
    void transferPieceStarted(TransferKey key);
    QCoro::Task<> transferPieceEnded(TransferKey key);
    void transferStopped(TransferKey key);
    void transferProgressed(const QUrl &uri, bool confirmed = false);
    // Every 2xx answer of the active NAS's HTTP client.
    void nasAnswered(const QUrl &uri);

signals:
    void stateChanged();
    void activeUrlChanged();

private:
    using Check = std::shared_ptr<SharedResult<void>>;
    using DialToken = std::shared_ptr<int>;
    using OptionalState = std::optional<NasConnectionState>;

    // Lifecycle and probe cycle.
    QCoro::Task<> _loadInitial();
    // A locked keyring hid the cached profile at start: it is read again once
    // the credential store answers, unless a profile was configured meanwhile.
    bool _cacheRefusedAtStart() const;
    void _readCacheWhenStoreAnswers();
    QCoro::Task<> _readCacheAgain();
    void _onNetworkChanged();
    Check _startCheck();
    QCoro::Task<> _runCheck(Check check);
    QCoro::Task<> _runProbe();
    void _abandonStuckCheck(Timestamp now);
    void _dropInFlight();
    void _resetEpisode();
    void _resetSearchBackoffs();
    void _setStateIfChanged(const NasConnectionState &state);
    void _forgetLiveSession();
    qint64 _purgeOf(const std::optional<ConnectionProfile> &profile) const;
    qint64 _purgeOf(const ConnectionProfile &profile) const;

    // Route resolution.
    QCoro::Task<NasConnectionState> _resolveTransport();
    QCoro::Task<std::optional<NasConnectionState>> _resolveWithoutProfile();
    QCoro::Task<NasConnectionState> _resolveWithProfile(ConnectionProfile profile);
    QCoro::Task<std::optional<ConnectionProfile>> _completeFromCard(ConnectionProfile profile);
    QCoro::Task<OptionalState> _resolveDirect(ConnectionProfile profile, std::optional<QCoro::Task<bool>> liveCheck,
                                              bool liveAnswered);
    QCoro::Task<OptionalState> _resolveCloudflare(ConnectionProfile profile, EndpointProbe probe, bool directFailed);
    QCoro::Task<bool> _verifyLive(QString url);
    QCoro::Task<> _forgetWhenDialled(QCoro::Task<OptionalState> dial);
    QCoro::Task<OptionalState> _dialGuarded(ConnectionProfile profile);
    static bool _isCheapRung(ConnRung rung);
    EndpointProbe _probeFunction();
    static QCoro::Task<bool> _tickProbe(QPointer<ConnectionManager> self, QString url);

    // Direct route.
    bool _p2pDue() const;
    void _armP2pBackoff();
    void _p2pAnswered();
    void _p2pForgotten();
    QCoro::Task<OptionalState> _dialNewP2pSession(ConnectionProfile profile, P2PClientHandle client);
    QCoro::Task<OptionalState> _dialNewP2pSessionLocked(ConnectionProfile profile, P2PClientHandle client,
                                                        DialToken token);
    QCoro::Task<> _closeDialedSession(P2PClientHandle client, DialToken token);
    bool _dialStillCounts(quint64 generation, quint64 episode, const DialToken &token) const;
    void _logP2p(LogLevel level, const QString &message) const;
    void _publishP2pSkip(const std::optional<QString> &reason);
    void _logP2pSkip(const QString &reason);
    QCoro::Task<> _probeAndLogNat();

    // Rediscovery and LAN hints.
    QCoro::Task<OptionalState> _rediscover(ConnectionProfile profile, EndpointProbe probe);
    void _armBackoff(Timestamp now);
    QCoro::Task<> _refreshLanHints(ConnectionProfile profile, quint64 generation, qint64 purge);
    bool _stillCurrent(const ConnectionProfile &profile, quint64 generation, qint64 purge) const;
    QCoro::Task<> _adoptProfile(ConnectionProfile profile, quint64 generation, qint64 purge);

    // Answer tracking.
    bool _routeAnswered(const QUrl &uri, bool confirmed);

    // Route decisions, at debug level.
    void _logRoute(const QString &message) const;

    static inline const QString _component = QStringLiteral("connection");

    // Collaborators, all created before the manager and outliving it.
    Clock &_clock;
    SecureStorage &_storage;
    RefusalRememberingStorage *_refusals; // null when the storage remembers no refusals
    CachedProfileLoader _loadCached;
    NasTokenStore &_tokens;
    RevocableTokenStore &_activeTokens;
    NasPurgeGenerations &_purges;
    StateNotifier<std::optional<QString>> &_p2pSkipReason;
    ClientLinkCheck _linkCheck;
    P2PClientHandle _p2p;
    P2PStats &_stats;
    ProbeClientFactory _newProbeClient;
    ConnectionCheckProbe _checkProbe;
    DeviceRegistry &_registry;
    CardNasProfileLookup _cardProfile;
    ConnectionProfileFetch _fetchProfile;
    FreshIdTokenRequest _freshIdToken;
    NetworkIdentity &_network;
    DeviceConnectivity &_online;
    NasRediscovery _rediscovery;
    LocalRecoveryFinder _localRecovery;
    bool _isDesktop;
    bool _isWeb;
    std::optional<QString> _servingOrigin;

    // Published state and the profile.
    NasConnectionState _state;
    std::optional<ConnectionProfile> _profile;
    std::optional<Timestamp> _lastProbeAt;

    // Probe cycle.
    std::unique_ptr<Timer> _probeTimer;
    Check _inFlight; // none when no check runs; also its own completer
    std::optional<Timestamp> _inFlightSince;
    bool _configured = false;
    quint64 _generation = 0;
    bool _cacheLoaded = false;
    bool _cacheRetryArmed = false;
    quint64 _episode = 0;
    bool _dialOnNewEpisode = true;
    std::optional<Timestamp> _completionNotBefore;
    std::optional<Timestamp> _rediscoverNotBefore;
    int _rediscoverStep = 0;
    LanHintSchedule _lanHints;
    std::optional<Timestamp> _lastResumeReset;

    // Direct route.
    std::optional<QString> _p2pUrl;
    P2pBackoffPolicy _p2pBackoff;
    std::optional<Timestamp> _p2pNotBefore;
    LiveTransportHealth _p2pHealth;
    bool _p2pMissLogged = false;
    bool _p2pUnavailable = false;
    bool _dialing = false;
    DialToken _dialToken;
    std::optional<QString> _lastP2pSkip;

    // Tunnel.
    std::optional<QString> _tunnelUrl;
    LiveTransportHealth _tunnelHealth;

    TransportStabilityPolicy _stability;

    TransferHolds _transfers;

    // Probes of the current check.
    HttpClientPtr _probeClient;
    QHash<QString, QString> _probeFailures;
    QHash<QString, NasRecovery> _probeRecoveries;
};

extern const Provider<ConnectionManager> connectionManagerProvider;
// The current state; tells its watchers only of real changes.
extern const Provider<StateNotifier<NasConnectionState>> connectionStateProvider;
// The current state's URL (empty when offline): the active NAS's base URL.
extern const Provider<StateNotifier<QString>> activeUrlProvider;

} // namespace kestrova
