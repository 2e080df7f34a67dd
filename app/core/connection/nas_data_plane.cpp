/*
 * Keeps one HTTP session per NAS of the account, except the active NAS, which the connection
 * manager serves. ensureSession shares one in-flight _ensure per device; _ensure resolves a route,
 * passes it through the stability check, reuses a session with the same base URL or opens one,
 * signing in when no access token exists and hydrating afterward. Each step after an await checks
 * a QPointer to the plane, the device's purge generation and _networkGeneration, which
 * onNetworkChanged raises before dropping sessions and re-picking routes in the background.
 */
#include "core/connection/nas_data_plane.h"

#include "core/account/account_card_store.h"
#include "core/api/active_nas_dio.h"
#include "core/api/nas_dio.h"
#include "core/api/nas_token_store.h"
#include "core/api/pending_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/route_log_text.h"
#include "core/device/network_identity.h"
#include "core/identity/firebase_tokens.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

namespace {

// Direct and tunnel routes count as remote; sessions over them refresh the NAS's LAN hints.
bool isRemote(ConnTransport transport)
{
    return transport == ConnTransport::p2pDirect || transport == ConnTransport::cloudflare;
}

// Started and left to run; the data plane does not wait for its re-picks.
QCoro::Task<> ignoringFailure(QCoro::Task<NasPlaneResult> work, QString component)
{
    try {
        co_await work;
    } catch (...) {
        ignoreFailure(component, QStringLiteral("opening a NAS again on the new network"));
    }
}

} // namespace

NasDataPlane::NasDataPlane(Collaborators collaborators)
    : _clock(collaborators.clock),
      _tokens(collaborators.tokens),
      _purges(collaborators.purges),
      _p2pClient(std::move(collaborators.p2pClient)),
      _resolve(std::move(collaborators.resolve)),
      _healthProbe(std::move(collaborators.healthProbe)),
      _identityProbe(std::move(collaborators.identityProbe)),
      _linkCheck(std::move(collaborators.linkCheck)),
      _fetchProfile(std::move(collaborators.fetchProfile)),
      _freshIdToken(std::move(collaborators.freshIdToken)),
      _connectionManager(std::move(collaborators.connectionManager)),
      _activeNasClient(std::move(collaborators.activeNasClient)),
      _lastIdToken(std::move(collaborators.lastIdToken)),
      _recognize(std::move(collaborators.recognize)),
      _cardStore(std::move(collaborators.cardStore)),
      _hydrate(std::move(collaborators.hydrate))
{
}

NasDataPlane::~NasDataPlane() = default;

// Callers for one device share one in-flight ensure. A shared task already done is not stored, so
// the next call starts afresh; otherwise a detached watcher clears the slot on completion, but
// only when the slot still holds this ensure, since a newer one may have replaced it.
QCoro::Task<NasPlaneResult> NasDataPlane::ensureSession(CardNasEntry entry)
{
    const QString deviceId = entry.deviceId;
    Ensure ensure = _route(deviceId).ensureInFlight();
    if (!ensure) {
        ensure = share(_ensure(std::move(entry)));
        if (!ensure->isDone()) {
            _route(deviceId).setEnsureInFlight(ensure);
            const auto clearWhenDone = [](QPointer<NasDataPlane> self, QString deviceId, Ensure ensure) -> QCoro::Task<> {
                co_await Completion::wait(ensure->completion());
                if (self && self->_route(deviceId).ensureInFlight() == ensure)
                    self->_route(deviceId).clearEnsureInFlight();
            };
            detach(clearWhenDone(this, deviceId, ensure), this, _component);
        }
    }
    co_return co_await awaitShared(ensure);
}

QCoro::Task<NasPlaneResult> NasDataPlane::_ensure(CardNasEntry entry)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Guard guard = _guardFor(deviceId);
    // The active NAS gets no session of its own here; the connection manager's route answers for
    // it.
    if (std::optional<NasPlaneResult> active = _answerForActiveNas(deviceId))
        co_return *active;

    P2pDialFn dial;
    // A dial is offered only when the entry enables direct access and a direct client exists;
    // through the QPointer, a plane destroyed before the last resort is reached dials nothing and
    // gives none.
    if (entry.p2p.enabled && _p2pClient) {
        dial = [self, entry, client = _p2pClient]() -> QCoro::Task<std::optional<ResolvedEndpoint>> {
            if (!self)
                return []() -> QCoro::Task<std::optional<ResolvedEndpoint>> { co_return std::nullopt; }();
            return self->_dialP2p(entry, client);
        };
    }
    const std::optional<ResolvedEndpoint> route = co_await _resolve(entry.toConnectionProfile(), dial);
    // A purge during resolution ends as unreachable, whatever route was found.
    if (!self || _purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (_networkChanged(guard))
        co_return co_await ensureSession(entry);

    NasRoute &nas = _route(deviceId);
    const ConnTransport observed = route ? route->transport : ConnTransport::offline;
    // While the stability check answers a transport other than the one observed, the existing
    // session, if any, is returned and no new one is opened, so one differing resolution does not
    // switch the route.
    if (nas.stability().evaluate(observed) != observed) {
        // Not confirmed yet: keep what exists.
        const std::optional<NasRoute::Session> &existing = nas.session();
        _logRoute(deviceId, QStringLiteral("found ") + connTransportName(observed) + QStringLiteral(", not confirmed yet; ") +
                                (existing ? QStringLiteral("keeping ") + connTransportName(existing->transport)
                                          : QStringLiteral("no session meanwhile")));
        if (!existing)
            co_return NasPlaneResult::unreachable();
        co_return NasPlaneResult::reachable(existing->transport, existing->client);
    }
    // Reached only when the check confirmed offline.
    if (!route) {
        _logRoute(deviceId, QStringLiteral("no route"));
        co_return NasPlaneResult::unreachable();
    }

    // A direct route ticks the direct backoff; any other route drops a held direct session and
    // closes it in the background.
    if (route->transport == ConnTransport::p2pDirect) {
        nas.p2pBackoff().tick(_clock.now());
    } else if (_holdsP2pSession(deviceId)) {
        _logRoute(deviceId, QStringLiteral("direct session dropped for ") + routeLogText(route->transport, route->url));
        nas.dropSession();
        detach(_closeP2p(deviceId), this, _component);
    }

    const std::optional<NasRoute::Session> &existing = nas.session();
    // Same base URL: the existing client is reused, with LAN hints refreshed first for remote
    // routes.
    if (existing && existing->baseUrl == route->url) {
        const std::shared_ptr<HttpClient> client = existing->client;
        if (isRemote(route->transport))
            co_await _refreshLanHints(entry, client, guard.purge);
        co_return NasPlaneResult::reachable(route->transport, client);
    }
    co_return co_await _openSession(std::move(entry), *route, guard);
}

// Returns none for any NAS but the active one. For the active NAS its own session and any direct
// session are dropped, and the answer uses the manager's transport and active client, or
// unreachable when the manager has no active URL.
std::optional<NasPlaneResult> NasDataPlane::_answerForActiveNas(const QString &deviceId)
{
    ConnectionManager &manager = _connectionManager();
    if (!manager.profile() || manager.profile()->deviceId != deviceId)
        return std::nullopt;
    const bool heldDirect = _holdsP2pSession(deviceId);
    if (_route(deviceId).session() || heldDirect)
        _logRoute(deviceId, QStringLiteral("is the active NAS; its own session is dropped for the connection manager's route"));
    _route(deviceId).dropSession();
    if (heldDirect)
        detach(_closeP2p(deviceId), this, _component);
    if (manager.activeUrl().isEmpty())
        return NasPlaneResult::unreachable();
    return NasPlaneResult::reachable(manager.state().transport, _activeNasClient());
}

// The old session is cleared first, so a failed open leaves no stale client. A missing or empty
// access token triggers a sign-in; a non-empty answer from it ends the open, none means tokens
// were stored and the client can be built.
QCoro::Task<NasPlaneResult> NasDataPlane::_openSession(CardNasEntry entry, ResolvedEndpoint route, Guard guard)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    _route(deviceId).clearSession();
    const std::optional<QString> access = co_await _route(deviceId).tokens().access();
    if (!self)
        co_return NasPlaneResult::unreachable();

    const bool signingIn = !access || access->isEmpty();
    if (signingIn) {
        const std::optional<NasPlaneResult> settled = co_await _signIn(deviceId, route, guard);
        if (!self)
            co_return NasPlaneResult::unreachable();
        if (settled)
            co_return *settled;
    }
    // A token is present here, so the recognition cooldown no longer applies.
    _route(deviceId).clearRecognitionCooldown();

    const std::shared_ptr<HttpClient> client = _buildClient(deviceId, route.url);
    if (_purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (_networkChanged(guard))
        co_return co_await ensureSession(entry);
    _route(deviceId).setSession(NasRoute::Session{entry, route.url, client, route.transport});
    _logRoute(deviceId, QStringLiteral("session opened over ") + routeLogText(route.transport, route.url));

    if (isRemote(route.transport)) {
        co_await _refreshLanHints(entry, client, guard.purge);
        if (!self)
            co_return NasPlaneResult::unreachable();
    }
    if (_purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    // Hydration follows only a sign-in, with the new client used for the profile fetch, as a
    // dataPlane touch so the NAS is not made active.
    if (signingIn) {
        HydrationOptions hydration;
        hydration.nasDio = client;
        co_await _hydrate(entry.toConnectionProfile(), NasTouch::dataPlane, hydration);
    }
    co_return NasPlaneResult::reachable(route.transport, client);
}

// Answers reachable without a client during the cooldown, without an identity token, or when
// recognition fails or does not report found, the last two starting the cooldown. Only a found
// result copies the tokens into the route's store and returns none, meaning continue; tokens
// copied while the NAS was purged are cleared again.
QCoro::Task<std::optional<NasPlaneResult>> NasDataPlane::_signIn(QString deviceId, ResolvedEndpoint route,
                                                                 Guard guard)
{
    QPointer self(this);
    const NasPlaneResult withoutClient = NasPlaneResult::reachable(route.transport);
    if (_route(deviceId).recognitionCoolingDown(_clock.now()))
        co_return withoutClient;

    std::optional<QString> idToken = co_await _freshIdToken();
    if (!self)
        co_return NasPlaneResult::unreachable();
    // Falls back to the last known token when no fresh one comes.
    if (!idToken)
        idToken = _lastIdToken();
    if (idToken->isEmpty())
        co_return withoutClient;

    // Recognition writes into a local pending store, so the route's tokens are touched only after
    // a found result.
    PendingTokenStore pending;
    std::optional<RecognizeResult> recognized;
    try {
        recognized = co_await _recognize(route.url, pending, *idToken);
    } catch (...) {
        // Any failure counts as not signed in; the cooldown below applies.
        ignoreFailure(_component, QStringLiteral("signing in to a NAS with the cloud identity"));
    }
    if (!self || _purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (!recognized || recognized->status != RecognizeResultStatus::found) {
        _route(deviceId).coolRecognitionUntil(_clock.now() + recognitionCooldown);
        co_return withoutClient;
    }

    ScopedTokenStore &tokens = _route(deviceId).tokens();
    co_await pending.copyInto(tokens);
    if (!self)
        co_return NasPlaneResult::unreachable();
    if (_purged(deviceId, guard)) {
        co_await tokens.clear();
        co_return NasPlaneResult::unreachable();
    }
    co_return std::nullopt;
}

// On a refused renewal the callback clears this device's session and forgets its tokens in the
// background, so the next ensure opens a new session and signs in again.
std::shared_ptr<HttpClient> NasDataPlane::_buildClient(const QString &deviceId, const QString &baseUrl)
{
    QPointer self(this);
    return buildNasDio(_clock, NasDioSettings{baseUrl, _route(deviceId).tokens(), [self, deviceId] {
                                                  if (!self)
                                                      return;
                                                  self->_route(deviceId).clearSession();
                                                  detach(self->_forgetTokensAfterRefusedRenewal(deviceId), self,
                                                         _component);
                                              }});
}

QCoro::Task<> NasDataPlane::_forgetTokensAfterRefusedRenewal(QString deviceId)
{
    try {
        co_await _tokens.clear(deviceId);
    } catch (...) {
        // The next renewal is refused again and tries once more.
        ignoreFailure(_component, QStringLiteral("forgetting the tokens of a NAS that refused their renewal"));
    }
}

QCoro::Task<> NasDataPlane::_closeP2p(QString deviceId)
{
    const P2PClientHandle client = _p2pClient;
    if (client)
        co_await client->closeFor(deviceId);
}

// Unlike _route, this lookup never creates an entry; nullptr when the device has no session.
std::shared_ptr<HttpClient> NasDataPlane::sessionDio(const QString &deviceId) const
{
    const auto route = _routes.find(deviceId);
    if (route == _routes.end() || !route->second.session())
        return nullptr;
    return route->second.session()->client;
}

void NasDataPlane::invalidate(const QString &deviceId)
{
    _logRoute(deviceId, QStringLiteral("session invalidated"));
    _route(deviceId).dropSession();
    detach(_closeP2p(deviceId), this, _component);
}

qint64 NasDataPlane::beginForget(const QString &deviceId)
{
    return _purges.forget(deviceId);
}

// The purge generation moves first, so every in-flight ensure for the device sees itself purged at
// its next check before the route, direct session and tokens are removed.
QCoro::Task<> NasDataPlane::purgeNas(QString deviceId)
{
    QPointer self(this);
    beginForget(deviceId);
    _route(deviceId).forget();
    co_await _closeP2p(deviceId);
    if (!self)
        co_return;
    co_await _tokens.clear(deviceId);
}

// Purges every route's session, signs the purge generations out and closes all direct sessions in
// the background.
void NasDataPlane::purgeAllSessions()
{
    for (auto &[deviceId, route] : _routes)
        route.purgeSession();
    _purges.signOut();
    if (_p2pClient)
        detach(_p2pClient->closeAll(), this, _component);
}

void NasDataPlane::resetP2pCooldowns()
{
    for (auto &[deviceId, route] : _routes)
        route.resetP2pCooldowns();
}

// Device ids are collected before any route is changed; only routes with a direct session still
// held by the direct client are suspended, and their closes are awaited one at a time, stopping if
// the plane is destroyed.
QCoro::Task<> NasDataPlane::suspendP2pSessions()
{
    QPointer self(this);
    QStringList suspended;
    for (const auto &[deviceId, route] : _routes) {
        const std::optional<NasRoute::Session> &session = route.session();
        if (session && session->transport == ConnTransport::p2pDirect && _holdsP2pSession(deviceId))
            suspended << deviceId;
    }
    for (const QString &deviceId : suspended)
        _route(deviceId).suspendP2p();
    for (const QString &deviceId : suspended) {
        co_await _closeP2p(deviceId);
        if (!self)
            co_return;
    }
}

// Raising _networkGeneration makes every in-flight ensure see the change at its next guard check.
// Direct state is closed for routes with a session or watching direct health, each route is told
// of the change, and a background re-pick follows.
void NasDataPlane::onNetworkChanged()
{
    ++_networkGeneration;
    QList<CardNasEntry> collected;
    QSet<QString> withDirectState;
    for (const auto &[deviceId, route] : _routes) {
        if (const std::optional<NasRoute::Session> &session = route.session()) {
            collected << session->entry;
            withDirectState.insert(session->entry.deviceId);
        }
        if (route.watchesP2pHealth())
            withDirectState.insert(deviceId);
    }
    for (const QString &deviceId : std::as_const(withDirectState))
        detach(_closeP2p(deviceId), this, _component);

    bugReportLog(_component, LogLevel::debug,
                 QStringLiteral("the network changed; %1 NAS sessions dropped, routes are chosen again").arg(collected.size()));
    for (auto &[deviceId, route] : _routes)
        route.networkChanged();
    detach(_repick(std::move(collected)), this, _component);
}

QCoro::Task<> NasDataPlane::_repick(QList<CardNasEntry> collected)
{
    QPointer self(this);
    const int network = _networkGeneration;
    // Taken before the card read, so a NAS purged while the card loads is skipped.
    const NasPurgeGenerations::UnchangedTest unchanged = _purges.unchangedSinceNow();
    QList<CardNasEntry> entries;
    try {
        const std::optional<AccountCard> card = co_await _cardStore().read(true);
        if (card)
            entries = card->nases();
    } catch (...) {
        // An unreadable card: the NASes that had sessions are picked again.
        ignoreFailure(_component, QStringLiteral("reading the account card for the new network"));
    }
    // A newer network change supersedes this re-pick.
    if (!self || network != _networkGeneration)
        co_return;
    // An empty or unreadable card falls back to the entries that had sessions.
    if (entries.isEmpty())
        entries = collected;

    const std::optional<ConnectionProfile> &active = _connectionManager().profile();
    for (const CardNasEntry &entry : std::as_const(entries)) {
        const bool isActive = active && active->deviceId == entry.deviceId;
        // The active NAS, tombstoned entries and NASes purged since the re-pick began are not
        // ensured.
        if (unchanged(entry.deviceId) && !isActive && !entry.tombstoneKind)
            detach(ignoringFailure(ensureSession(entry), _component), this, _component);
    }
}

void NasDataPlane::_logRoute(const QString &deviceId, const QString &message)
{
    bugReportLog(_component, LogLevel::debug, QStringLiteral("NAS %1: ").arg(deviceId) + message);
}

NasDataPlane::Guard NasDataPlane::_guardFor(const QString &deviceId) const
{
    return Guard{_networkGeneration, _purges.of(deviceId)};
}

bool NasDataPlane::_purged(const QString &deviceId, const Guard &guard) const
{
    return _purges.of(deviceId) != guard.purge;
}

// Creates the route on first use, bound to the token store and device id, so even a read through
// here adds an entry.
NasRoute &NasDataPlane::_route(const QString &deviceId)
{
    return _routes.try_emplace(deviceId, _tokens, deviceId).first->second;
}

bool NasDataPlane::_holdsP2pSession(const QString &deviceId) const
{
    return _p2pClient && _p2pClient->sessionFor(deviceId).has_value();
}

// The connection manager, active client, last token, recognizer, card store and hydrator are read
// from the container on each call through lambdas holding it by reference. onNetworkChanged is
// connected with the plane as context, so the connection ends with the plane.
const Provider<NasDataPlane> nasDataPlaneProvider{"nasDataPlane", [](Container &c) {
    auto plane = std::make_unique<NasDataPlane>(NasDataPlane::Collaborators{
        .clock = c.read(clockProvider),
        .tokens = c.read(nasTokenStoreProvider),
        .purges = c.read(nasPurgeGenerationsProvider),
        .p2pClient = c.read(p2pClientProvider),
        .resolve = c.read(endpointResolveFnProvider),
        .healthProbe = c.read(nasHealthProbeProvider),
        .identityProbe = c.read(nasIdentityProbeProvider),
        .linkCheck = c.read(clientLinkCheckProvider),
        .fetchProfile = c.read(connectionProfileFetchProvider),
        .freshIdToken = c.read(freshFirebaseIdTokenProvider),
        .connectionManager = [&c]() -> ConnectionManager & { return c.read(connectionManagerProvider); },
        .activeNasClient = [&c] { return c.read(dioProvider).client(); },
        .lastIdToken = [&c] { return c.read(firebaseTokenProvider).value(); },
        .recognize = [&c](QString baseUrl, TokenStore &tokenStore, QString firebaseToken) {
            return c.read(nasRecognizeFnProvider)(std::move(baseUrl), tokenStore, std::move(firebaseToken));
        },
        .cardStore = [&c]() -> AccountCardStore & { return c.read(accountCardStoreProvider); },
        .hydrate = [&c](ConnectionProfile profile, NasTouch touch, HydrationOptions options) {
            return hydrateNasIdentity(c, std::move(profile), touch, std::move(options));
        },
    });
    QObject::connect(&c.read(networkIdentityProvider), &StateNotifierBase::changed, plane.get(),
                     &NasDataPlane::onNetworkChanged);
    return plane;
}};

} // namespace kestrova
