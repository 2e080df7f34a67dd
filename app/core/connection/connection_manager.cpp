/*
 * Runs the connection manager's lifecycle: the constructor starts loading the cached profile and a
 * repeating 5-second check timer, and probe() shares one in-flight check among its callers. A
 * check resolves a route and drops it if the generation moved while it waited. It then passes the
 * route through the stability policy and the transfer holds, and only after that publishes it
 * through _setStateIfChanged. That function emits stateChanged and, when the URL changed,
 * activeUrlChanged. configure, signOutReset, network changes and stuck-check abandonment each
 * reset a different mix of the generation, the episode and the back-offs. The file ends with
 * providers that build the manager and mirror its state and URL into notifiers.
 */
#include "core/connection/connection_manager.h"

#include "core/account/device_registry.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_providers.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/route_log_text.h"
#include "core/device/device_connectivity.h"
#include "core/device/network_identity.h"
#include "core/p2p/p2p_stats.h"
#include "core/storage/refusal_remembering_storage.h"
#include "core/storage/secure_storage_provider.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QVariantMap>

namespace kestrova {

using namespace std::chrono_literals;

namespace {

// Appends the flags in a fixed order; for example, a verifying state whose recovery has kind k
// reads "<route>, verifying, recovery k".
QString stateLogText(const NasConnectionState &state)
{
    QString text = routeLogText(state.transport, state.url);
    if (state.verifying)
        text += QStringLiteral(", verifying");
    if (state.directFailed)
        text += QStringLiteral(", direct failed");
    if (state.recovery)
        text += QStringLiteral(", recovery ") + state.recovery->kind;
    return text;
}

} // namespace

// The dynamic_cast leaves _refusals null when the storage is not a RefusalRememberingStorage.
ConnectionManager::ConnectionManager(Collaborators collaborators)
    : _clock(collaborators.clock),
      _storage(collaborators.storage),
      _refusals(dynamic_cast<RefusalRememberingStorage *>(&_storage)),
      _loadCached(std::move(collaborators.loadCached)),
      _tokens(collaborators.tokens),
      _activeTokens(collaborators.activeTokens),
      _purges(collaborators.purges),
      _p2pSkipReason(collaborators.p2pSkipReason),
      _linkCheck(std::move(collaborators.linkCheck)),
      _p2p(std::move(collaborators.p2p)),
      _stats(collaborators.stats),
      _newProbeClient(std::move(collaborators.newProbeClient)),
      _checkProbe(std::move(collaborators.checkProbe)),
      _registry(collaborators.registry),
      _cardProfile(std::move(collaborators.cardProfile)),
      _fetchProfile(std::move(collaborators.fetchProfile)),
      _freshIdToken(std::move(collaborators.freshIdToken)),
      _network(collaborators.network),
      _online(collaborators.online),
      _rediscovery(std::move(collaborators.rediscovery)),
      _localRecovery(std::move(collaborators.localRecovery)),
      _isDesktop(collaborators.isDesktop),
      _isWeb(collaborators.isWeb),
      _servingOrigin(std::move(collaborators.servingOrigin)),
      _transfers(_clock)
{
    // Created before the initial load is detached, because that load ends in a check.
    _probeClient = _newProbeClient();
    connect(&_network, &StateNotifierBase::changed, this, &ConnectionManager::_onNetworkChanged);
    // If a configure lands before the load finishes, it sets _configured and the cached profile is
    // then ignored.
    detach(_loadInitial(), this, _component);
    _probeTimer = _clock.createTimer();
    // Each tick starts or joins the single-flight check, so ticks during a running check share it
    // instead of stacking.
    connect(_probeTimer.get(), &Timer::timeout, this, [this] { detach(probe(), this, _component); });
    _probeTimer->start(probeInterval);
}

ConnectionManager::~ConnectionManager()
{
    // Stopped first so that no tick starts a check during teardown.
    _probeTimer->stop();
    if (_probeClient)
        _probeClient->close();
    // Callers waiting on a check go on; the check itself finds the manager gone.
    _dropInFlight();
}

// Absent version numbers become null QVariants, so watchers see null rather than zero.
QVariant ConnectionManager::recoveryValue() const
{
    if (!_state.recovery)
        return {};
    const NasRecovery &recovery = *_state.recovery;
    const auto number = [](const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); };
    return QVariantMap{{QStringLiteral("kind"), recovery.kind},
                       {QStringLiteral("message"), recovery.message},
                       {QStringLiteral("dbVersion"), number(recovery.dbVersion)},
                       {QStringLiteral("binaryVersion"), number(recovery.binaryVersion)},
                       {QStringLiteral("minBinaryVersion"), number(recovery.minBinaryVersion)}};
}

// Each step's failure is logged and swallowed so that the first check still runs. The self and
// _configured test after the cache read keeps a profile configured meanwhile from being
// overwritten.
QCoro::Task<> ConnectionManager::_loadInitial()
{
    QPointer self(this);
    std::optional<ConnectionProfile> cached;
    try {
        cached = co_await _loadCached();
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("reading the cached connection profile"));
    }
    if (!self || _configured)
        co_return;
    _profile = cached;
    try {
        if (cached)
            co_await _tokens.setActive(cached->deviceId);
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("making the cached NAS the active one in the token store"));
    }
    if (!self)
        co_return;
    try {
        co_await probe();
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("running the first connection check"));
    }
}

// True only before any configure, and only when the storage blocked the cache key.
bool ConnectionManager::_cacheRefusedAtStart() const
{
    return !_configured && _refusals && _refusals->isBlocked(QString::fromLatin1(ConnectionProfile::cacheKey));
}

void ConnectionManager::_readCacheWhenStoreAnswers()
{
    // Armed once, so repeated calls while waiting for the store register no second callback.
    if (_cacheRetryArmed)
        return;
    _cacheRetryArmed = true;
    _logRoute(QStringLiteral("the credential store refused the cached profile; it is read again once the store answers"));
    _refusals->whenAnswering(this, [this] {
        // Cleared before the re-read so that a later refusal can arm the retry again.
        _cacheRetryArmed = false;
        detach(_readCacheAgain(), this, _component);
    });
}

// Waits for the running check first; otherwise probe() below would simply join that check and its
// stale result.
QCoro::Task<> ConnectionManager::_readCacheAgain()
{
    QPointer self(this);
    // The running check read the cache before the store answered.
    if (_inFlight) {
        const std::shared_ptr<Completion> running = _inFlight->completion();
        co_await Completion::wait(running);
        if (!self)
            co_return;
    }
    if (_configured) {
        _logRoute(QStringLiteral("the credential store answers again; the profile configured meanwhile is kept"));
        co_return;
    }
    _logRoute(QStringLiteral("the credential store answers again; reading the cached profile"));
    _refusals->letThrough(QString::fromLatin1(ConnectionProfile::cacheKey));
    // As at start: the search for the cached NAS's route begins afresh.
    _resetEpisode();
    co_await probe();
}

// Order matters here. The in-flight check is released before the probe client is replaced, and
// because _dropInFlight cleared _inFlight, the probe at the end starts a new check instead of
// joining the old one.
void ConnectionManager::_onNetworkChanged()
{
    _logRoute(QStringLiteral("the network changed; searching for a route afresh"));
    detach(_probeAndLogNat(), this, _component);
    _resetSearchBackoffs();
    _resetEpisode();
    _dropInFlight();
    if (_probeClient)
        _probeClient->close();
    _probeClient = _newProbeClient();
    _forgetLiveSession();
    detach(probe(), this, _component);
}

// Marks the manager configured so a late cache load is ignored. It also raises the generation so a
// waiting check drops its result, and releases the running check's callers at once.
QCoro::Task<> ConnectionManager::configure(std::optional<ConnectionProfile> profile)
{
    QPointer self(this);
    _configured = true;
    const std::optional<ConnectionProfile> old = std::exchange(_profile, profile);
    ++_generation;
    _dropInFlight();
    _cacheLoaded = false;
    _resetSearchBackoffs();
    _completionNotBefore.reset();

    // The live direct session survives only when both profiles enable direct access for the same
    // device with the same key, fingerprint and signal key. A missing profile, a device change or
    // a disabled side forgets it.
    const bool directIdentityChanged = !old || !profile || old->deviceId != profile->deviceId ||
                                       !old->p2p.enabled || !profile->p2p.enabled ||
                                       old->p2p.publicKey != profile->p2p.publicKey ||
                                       old->p2p.certFingerprint != profile->p2p.certFingerprint ||
                                       old->p2p.signalKey != profile->p2p.signalKey;
    if (directIdentityChanged) {
        _forgetLiveSession();
        _p2pForgotten();
    }
    _resetEpisode();

    // The token store follows the active device, and with no profile its active entry is cleared.
    if (profile)
        co_await _tokens.setActive(profile->deviceId);
    else
        co_await _tokens.clearActive();
    if (!self)
        co_return;
    co_await probe();
}

QCoro::Task<> ConnectionManager::applyProfile(ConnectionProfile profile)
{
    QPointer self(this);
    // QCoro tasks start at once, so configure has replaced the profile before persisting begins;
    // its task is awaited only at the end.
    QCoro::Task<> configuring = configure(profile);
    co_await profile.persist(_storage);
    if (!self)
        co_return;
    co_await _registry.remember(profile);
    if (!self)
        co_return;
    co_await std::move(configuring);
}

QCoro::Task<> ConnectionManager::applyRemoteAccess(CloudflareDetails tunnel, CustomDomainDetails domain,
                                                   P2PDetails direct)
{
    // With no current profile there is nothing to amend, and nothing is applied.
    if (!_profile)
        co_return;
    co_await applyProfile(_profile->withRemoteAccessBlocks(tunnel, domain, direct));
}

QCoro::Task<> ConnectionManager::probe()
{
    const Check check = _startCheck();
    co_await awaitShared(check);
}

// Joins the running check unless it has run for stuckCheckLimit (90 s) or more. For example, a
// check started 100 s ago is abandoned and a new one starts; a check with no start time is always
// joined.
ConnectionManager::Check ConnectionManager::_startCheck()
{
    const Timestamp now = _clock.now();
    if (_inFlight) {
        if (!_inFlightSince || now - *_inFlightSince < stuckCheckLimit)
            return _inFlight;
        _abandonStuckCheck(now);
    }
    const Check check = std::make_shared<SharedResult<void>>();
    // Stored before the detached run starts, so any caller arriving during the run joins this
    // check.
    _inFlight = check;
    _inFlightSince = now;
    detach(_runCheck(check), this, _component);
    return check;
}

QCoro::Task<> ConnectionManager::_runCheck(Check check)
{
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await _runProbe();
    } catch (...) {
        failure = std::current_exception();
    }
    // Clears _inFlight only if it still points at this check, because a reset or an abandonment
    // may have replaced it.
    if (self && _inFlight == check) {
        _inFlight.reset();
        _inFlightSince.reset();
    }
    if (check->isDone()) // released early by _dropInFlight
        co_return;
    // The failure reaches every caller sharing the check.
    if (failure)
        check->fail(failure);
    else
        check->resolve({});
}

// Raises the generation so the stuck check's eventual result is dropped, arms the direct back-off,
// and clears the dial token, the dialing flag and the live session.
void ConnectionManager::_abandonStuckCheck(Timestamp now)
{
    const auto stuckFor = std::chrono::duration_cast<std::chrono::seconds>(now - *_inFlightSince);
    _logP2p(LogLevel::warn, QStringLiteral("a connection check was stuck for %1s and was abandoned").arg(stuckFor.count()));
    ++_generation;
    _resetEpisode();
    _armP2pBackoff();
    _dropInFlight();
    _dialToken.reset();
    _dialing = false;
    _forgetLiveSession();
}

// Resolves the check early so its waiters continue; _runCheck later finds it done and leaves it
// alone.
void ConnectionManager::_dropInFlight()
{
    if (!_inFlight)
        return;
    const Check check = std::exchange(_inFlight, nullptr);
    _inFlightSince.reset();
    if (!check->isDone())
        check->resolve({});
}

QCoro::Task<> ConnectionManager::reconnect()
{
    QPointer self(this);
    // Waits for the running check's shared result so that the reset below applies to a new check,
    // not to one already underway.
    if (_inFlight) {
        const Check running = _inFlight;
        co_await awaitShared(running);
        if (!self)
            co_return;
    }
    _resetEpisode();
    _resetSearchBackoffs();
    _cacheLoaded = false;
    _completionNotBefore.reset();
    co_await probe();
}

QCoro::Task<> ConnectionManager::resume()
{
    const Timestamp now = _clock.now();
    // Only while offline, and at most once per resumeEpisodeGap (2 s). For example, resumes at 0 s
    // and 1 s reset once, and a resume at 2.5 s resets again.
    if (_state.transport == ConnTransport::offline && (!_lastResumeReset || now - *_lastResumeReset >= resumeEpisodeGap)) {
        _lastResumeReset = now;
        _resetEpisode();
    }
    co_await probe();
}

// Unlike configure, it awaits nothing, sets _cacheLoaded true rather than clearing it, and
// publishes the default state directly.
void ConnectionManager::signOutReset()
{
    _configured = true;
    _profile.reset();
    ++_generation;
    _dropInFlight();
    _cacheLoaded = true;
    _resetSearchBackoffs();
    _completionNotBefore.reset();
    _forgetLiveSession();
    _p2pForgotten();
    _resetEpisode();
    _setStateIfChanged(NasConnectionState{});
}

QCoro::Task<> ConnectionManager::_runProbe()
{
    QPointer self(this);
    // The generation and purge generation are captured before waiting, so results arriving after a
    // profile change are dropped and LAN hints stay tied to the NAS as it was.
    const quint64 generation = _generation;
    const qint64 purge = _purgeOf(_profile);
    _probeRecoveries.clear();
    _probeFailures.clear();

    NasConnectionState state = co_await _resolveTransport();
    if (!self)
        co_return;
    // Recorded even when the result is dropped below.
    _lastProbeAt = _clock.now();
    if (generation != _generation) {
        _logRoute(QStringLiteral("check found ") + stateLogText(state) +
                  QStringLiteral("; dropped, the profile was replaced meanwhile"));
        co_return;
    }

    const bool transferHeld = _transfers.held();
    // A held transfer pins the current route, except for a switch to LAN that the transfers allow;
    // for example, a LAN result with lanSwitchable() true is not held.
    const bool hold = transferHeld && (state.transport != ConnTransport::lan || !_transfers.lanSwitchable());
    // When the stability policy keeps the previous transport, nothing is published, and a LAN
    // switch blocked by a transfer is put off.
    if (_stability.evaluate(state.transport, hold) != state.transport) {
        if (state.transport == ConnTransport::lan && transferHeld)
            _transfers.putOffLanSwitch();
        if (state.transport != _state.transport)
            _logRoute(QStringLiteral("check found ") + stateLogText(state) + QStringLiteral("; keeping ") +
                      connTransportName(_state.transport) +
                      (hold ? QStringLiteral(" while a transfer uses it") : QStringLiteral(" until it is confirmed")));
        co_return;
    }
    // A live direct session is closed once the check settles on another route.
    if (_p2pUrl && state.transport != ConnTransport::p2pDirect) {
        _logRoute(QStringLiteral("live direct session dropped for ") + stateLogText(state));
        _forgetLiveSession();
    }
    // A recovery recorded for the chosen URL during this check is attached when the route carried
    // none.
    if (state.transport != ConnTransport::offline && !state.recovery) {
        if (const auto recorded = _probeRecoveries.constFind(state.url); recorded != _probeRecoveries.cend())
            state.recovery = *recorded;
    }
    _setStateIfChanged(state);
    // LAN hints are refreshed only on direct or tunnel routes, using the captured generation and
    // purge so that a stale refresh can be detected.
    if ((state.transport == ConnTransport::p2pDirect || state.transport == ConnTransport::cloudflare) && _profile)
        co_await _refreshLanHints(*_profile, generation, purge);
}

// A new episode clears the transfer holds, the direct back-off and the hysteresis, and asks for a
// dial on the next check.
void ConnectionManager::_resetEpisode()
{
    ++_episode;
    _transfers.reset();
    _p2pBackoff.reset();
    _p2pNotBefore.reset();
    _stability.reset();
    _dialOnNewEpisode = true;
}

void ConnectionManager::_resetSearchBackoffs()
{
    _rediscoverNotBefore.reset();
    _rediscoverStep = 0;
    _lanHints.reset();
}

void ConnectionManager::_setStateIfChanged(const NasConnectionState &state)
{
    // Tracked before the equality test, so tunnel health resets when the route leaves the tunnel
    // even if nothing is published; a move between tunnel URLs keeps it.
    std::optional<QString> tunnel;
    if (state.transport == ConnTransport::cloudflare)
        tunnel = state.url;
    if (tunnel != _tunnelUrl) {
        _tunnelUrl = tunnel;
        if (!tunnel)
            _tunnelHealth.reset();
    }
    if (state == _state)
        return;
    _logRoute(QStringLiteral("route: ") + stateLogText(state));
    // activeUrlChanged fires only when the URL itself changed, and after stateChanged.
    const bool urlChanged = state.url != _state.url;
    _state = state;
    emit stateChanged();
    if (urlChanged)
        emit activeUrlChanged();
}

void ConnectionManager::_logRoute(const QString &message) const
{
    bugReportLog(_component, LogLevel::debug, message);
}

// Does nothing without a live session; otherwise it forgets the URL, calls _p2pForgotten and
// closes the client detached.
void ConnectionManager::_forgetLiveSession()
{
    if (!_p2pUrl)
        return;
    _p2pUrl.reset();
    _p2pForgotten();
    if (_p2p)
        detach(_p2p->close(), this, _component);
}

// No profile, or an empty device id, gives purge generation 0.
qint64 ConnectionManager::_purgeOf(const std::optional<ConnectionProfile> &profile) const
{
    return profile ? _purgeOf(*profile) : 0;
}

qint64 ConnectionManager::_purgeOf(const ConnectionProfile &profile) const
{
    return profile.deviceId.isEmpty() ? 0 : _purges.of(profile.deviceId);
}

// Every collaborator is read from the container, so each exists before the manager.
const Provider<ConnectionManager> connectionManagerProvider{"connectionManager", [](Container &c) {
    return std::make_unique<ConnectionManager>(ConnectionManager::Collaborators{
        .clock = c.read(clockProvider),
        .storage = c.read(secureStorageProvider),
        .loadCached = c.read(connectionCachedProfileProvider),
        .tokens = c.read(nasTokenStoreProvider),
        .activeTokens = c.read(tokenStoreProvider),
        .purges = c.read(nasPurgeGenerationsProvider),
        .p2pSkipReason = c.read(p2pSkipReasonProvider),
        .linkCheck = c.read(clientLinkCheckProvider),
        .p2p = c.read(p2pClientProvider),
        .stats = c.read(p2pStatsProvider),
        .newProbeClient = c.read(probeClientFactoryProvider),
        .checkProbe = c.read(connectionCheckProbeProvider),
        .registry = c.read(deviceRegistryProvider),
        .cardProfile = c.read(cardNasProfileProvider),
        .fetchProfile = c.read(connectionProfileFetchProvider),
        .freshIdToken = c.read(freshFirebaseIdTokenProvider),
        .network = c.read(networkIdentityProvider),
        .online = c.read(deviceOnlineProvider),
        .rediscovery = c.read(nasRediscoveryProvider),
        .localRecovery = c.read(localRecoveryFinderProvider),
        .isDesktop = c.read(isDesktopPlatformProvider),
        .isWeb = c.read(isWebPlatformProvider),
        .servingOrigin = c.read(servingOriginProvider),
    });
}};

// Mirrors the manager's state into a notifier seeded with the current state. The notifier is the
// connection's context object, so the link ends when the notifier is destroyed.
const Provider<StateNotifier<NasConnectionState>> connectionStateProvider{"connectionState", [](Container &c) {
    ConnectionManager &manager = c.read(connectionManagerProvider);
    auto state = std::make_unique<StateNotifier<NasConnectionState>>(manager.state());
    QObject::connect(&manager, &ConnectionManager::stateChanged, state.get(),
                     [&manager, notifier = state.get()] { notifier->set(manager.state()); });
    return state;
}};

// Works the same way for the URL, driven only by activeUrlChanged.
const Provider<StateNotifier<QString>> activeUrlProvider{"activeUrl", [](Container &c) {
    ConnectionManager &manager = c.read(connectionManagerProvider);
    auto url = std::make_unique<StateNotifier<QString>>(manager.activeUrl());
    QObject::connect(&manager, &ConnectionManager::activeUrlChanged, url.get(),
                     [&manager, notifier = url.get()] { notifier->set(manager.activeUrl()); });
    return url;
}};

} // namespace kestrova
