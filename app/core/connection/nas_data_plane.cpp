#include "core/connection/nas_data_plane.h"

#include "core/account/account_card_store.h"
#include "core/api/active_nas_dio.h"
#include "core/api/nas_dio.h"
#include "core/api/nas_token_store.h"
#include "core/api/pending_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/hydrate_nas_identity.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/nas_recognize_fn.h"
#include "core/device/network_identity.h"
#include "core/identity/firebase_tokens.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

namespace {

int rankOf(ConnTransport transport)
{
    switch (transport) {
    case ConnTransport::origin:
    case ConnTransport::lan:
        return 0;
    case ConnTransport::customDomain:
        return 1;
    case ConnTransport::cloudflare:
        return 2;
    case ConnTransport::p2pDirect:
        return 3;
    case ConnTransport::offline:
        break;
    }
    return 4;
}

bool isRemote(ConnTransport transport)
{
    return transport == ConnTransport::p2pDirect || transport == ConnTransport::cloudflare;
}

// Started and left to run; the data plane does not wait for its re-picks.
QCoro::Task<> ignoringFailure(QCoro::Task<NasPlaneResult> work)
{
    try {
        co_await work;
    } catch (...) {
    }
}

} // namespace

NasDataPlane::NasDataPlane(Container &container)
    : _container(container),
      _clock(container.read(clockProvider)),
      _tokens(container.read(nasTokenStoreProvider)),
      _purges(container.read(nasPurgeGenerationsProvider)),
      _p2pClient(container.read(p2pClientProvider)),
      _resolve(container.read(endpointResolveFnProvider)),
      _healthProbe(container.read(nasHealthProbeProvider)),
      _identityProbe(container.read(nasIdentityProbeProvider)),
      _linkCheck(container.read(clientLinkCheckProvider)),
      _fetchProfile(container.read(connectionProfileFetchProvider)),
      _freshIdToken(container.read(freshFirebaseIdTokenProvider))
{
}

NasDataPlane::~NasDataPlane() = default;

QCoro::Task<NasPlaneResult> NasDataPlane::ensureSession(CardNasEntry entry)
{
    const QString deviceId = entry.deviceId;
    Ensure ensure = _inFlight.value(deviceId);
    if (!ensure) {
        ensure = share(_ensure(std::move(entry)));
        if (!ensure->isDone()) {
            _inFlight.insert(deviceId, ensure);
            [](QPointer<NasDataPlane> self, QString deviceId, Ensure ensure) -> QCoro::Task<> {
                co_await Completion::wait(ensure->completion());
                if (self && self->_inFlight.value(deviceId) == ensure)
                    self->_inFlight.remove(deviceId);
            }(this, deviceId, ensure);
        }
    }
    co_return co_await awaitShared(ensure);
}

QCoro::Task<NasPlaneResult> NasDataPlane::_ensure(CardNasEntry entry)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Guard guard = _guardFor(deviceId);
    if (std::optional<NasPlaneResult> active = _answerForActiveNas(deviceId))
        co_return *active;

    P2pDialFn dial;
    if (entry.p2p.enabled && _p2pClient) {
        dial = [self, entry, client = _p2pClient]() -> QCoro::Task<std::optional<ResolvedEndpoint>> {
            if (!self)
                return []() -> QCoro::Task<std::optional<ResolvedEndpoint>> { co_return std::nullopt; }();
            return self->_dialP2p(entry, client);
        };
    }
    const std::optional<ResolvedEndpoint> route = co_await _resolve(entry.toConnectionProfile(), dial);
    if (!self || _purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (_networkChanged(guard))
        co_return co_await ensureSession(entry);

    const ConnTransport observed = route ? route->transport : ConnTransport::offline;
    if (_stabilityFor(deviceId).evaluate(observed) != observed) {
        // Not confirmed yet: keep what exists.
        const auto existing = _sessions.constFind(deviceId);
        if (existing == _sessions.cend())
            co_return NasPlaneResult::unreachable();
        co_return NasPlaneResult::reachable(existing->transport, existing->client);
    }
    if (!route)
        co_return NasPlaneResult::unreachable();

    if (route->transport == ConnTransport::p2pDirect) {
        _p2pBackoffFor(deviceId).tick(_clock.now());
    } else if (_holdsP2pSession(deviceId)) {
        _sessions.remove(deviceId);
        _p2pHealth.remove(deviceId);
        _closeP2p(deviceId);
    }

    const auto existing = _sessions.constFind(deviceId);
    if (existing != _sessions.cend() && existing->baseUrl == route->url) {
        const std::shared_ptr<HttpClient> client = existing->client;
        if (isRemote(route->transport))
            co_await _refreshLanHints(entry, client, guard.purge);
        co_return NasPlaneResult::reachable(route->transport, client);
    }
    co_return co_await _openSession(std::move(entry), *route, guard);
}

std::optional<NasPlaneResult> NasDataPlane::_answerForActiveNas(const QString &deviceId)
{
    ConnectionManager &manager = _container.read(connectionManagerProvider);
    if (!manager.profile() || manager.profile()->deviceId != deviceId)
        return std::nullopt;
    const bool heldDirect = _holdsP2pSession(deviceId);
    _dropSession(deviceId);
    if (heldDirect)
        _closeP2p(deviceId);
    if (manager.activeUrl().isEmpty())
        return NasPlaneResult::unreachable();
    return NasPlaneResult::reachable(manager.state().transport, _container.read(dioProvider).client());
}

QCoro::Task<NasPlaneResult> NasDataPlane::_openSession(CardNasEntry entry, ResolvedEndpoint route, Guard guard)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    _sessions.remove(deviceId);
    const std::optional<QString> access = co_await _tokensFor(deviceId).access();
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
    _recognitionCooldowns.remove(deviceId);

    const std::shared_ptr<HttpClient> client = _buildClient(deviceId, route.url);
    if (_purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (_networkChanged(guard))
        co_return co_await ensureSession(entry);
    _sessions.insert(deviceId, Session{entry, route.url, client, route.transport});

    if (isRemote(route.transport)) {
        co_await _refreshLanHints(entry, client, guard.purge);
        if (!self)
            co_return NasPlaneResult::unreachable();
    }
    if (_purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (signingIn) {
        HydrationOptions hydration;
        hydration.nasDio = client;
        co_await hydrateNasIdentity(_container, entry.toConnectionProfile(), NasTouch::dataPlane, hydration);
    }
    co_return NasPlaneResult::reachable(route.transport, client);
}

QCoro::Task<std::optional<NasPlaneResult>> NasDataPlane::_signIn(QString deviceId, ResolvedEndpoint route,
                                                                 Guard guard)
{
    QPointer self(this);
    const NasPlaneResult withoutClient = NasPlaneResult::reachable(route.transport);
    const auto cooldown = _recognitionCooldowns.constFind(deviceId);
    if (cooldown != _recognitionCooldowns.cend() && *cooldown > _clock.now())
        co_return withoutClient;

    std::optional<QString> idToken = co_await _freshIdToken();
    if (!self)
        co_return NasPlaneResult::unreachable();
    if (!idToken)
        idToken = _container.read(firebaseTokenProvider).value();
    if (idToken->isEmpty())
        co_return withoutClient;

    PendingTokenStore pending;
    std::optional<RecognizeResult> recognized;
    try {
        recognized = co_await _container.read(nasRecognizeFnProvider)(route.url, pending, *idToken);
    } catch (...) {
        // Any failure counts as not signed in; the cooldown below applies.
    }
    if (!self || _purged(deviceId, guard))
        co_return NasPlaneResult::unreachable();
    if (!recognized || recognized->status != RecognizeResultStatus::found) {
        _recognitionCooldowns.insert(deviceId, _clock.now() + recognitionCooldown);
        co_return withoutClient;
    }

    ScopedTokenStore &tokens = _tokensFor(deviceId);
    co_await pending.copyInto(tokens);
    if (!self)
        co_return NasPlaneResult::unreachable();
    if (_purged(deviceId, guard)) {
        co_await tokens.clear();
        co_return NasPlaneResult::unreachable();
    }
    co_return std::nullopt;
}

std::shared_ptr<HttpClient> NasDataPlane::_buildClient(const QString &deviceId, const QString &baseUrl)
{
    QPointer self(this);
    return buildNasDio(_clock, NasDioSettings{baseUrl, _tokensFor(deviceId), [self, deviceId] {
                                                  if (!self)
                                                      return;
                                                  self->_sessions.remove(deviceId);
                                                  self->_forgetTokensAfterRefusedRenewal(deviceId);
                                              }});
}

QCoro::Task<> NasDataPlane::_forgetTokensAfterRefusedRenewal(QString deviceId)
{
    try {
        co_await _tokens.clear(deviceId);
    } catch (...) {
        // The next renewal is refused again and tries once more.
    }
}

void NasDataPlane::_dropSession(const QString &deviceId)
{
    _sessions.remove(deviceId);
    _p2pHealth.remove(deviceId);
}

QCoro::Task<> NasDataPlane::_closeP2p(QString deviceId)
{
    const P2PClientHandle client = _p2pClient;
    if (client)
        co_await client->closeFor(deviceId);
}

std::shared_ptr<HttpClient> NasDataPlane::sessionDio(const QString &deviceId) const
{
    const auto session = _sessions.constFind(deviceId);
    return session == _sessions.cend() ? nullptr : session->client;
}

void NasDataPlane::invalidate(const QString &deviceId)
{
    _dropSession(deviceId);
    _closeP2p(deviceId);
}

qint64 NasDataPlane::beginForget(const QString &deviceId)
{
    return _purges.forget(deviceId);
}

QCoro::Task<> NasDataPlane::purgeNas(QString deviceId)
{
    QPointer self(this);
    beginForget(deviceId);
    _dropSession(deviceId);
    _recognitionCooldowns.remove(deviceId);
    _p2pDeadlines.remove(deviceId);
    _p2pBackoffs.erase(deviceId);
    _stability.erase(deviceId);
    _lanHints.remove(deviceId);
    co_await _closeP2p(deviceId);
    if (!self)
        co_return;
    co_await _tokens.clear(deviceId);
}

void NasDataPlane::purgeAllSessions()
{
    _sessions.clear();
    _p2pHealth.clear();
    _recognitionCooldowns.clear();
    _p2pDeadlines.clear();
    _purges.signOut();
    if (_p2pClient)
        _p2pClient->closeAll();
}

void NasDataPlane::resetP2pCooldowns()
{
    _p2pDeadlines.clear();
    _p2pBackoffs.clear();
    _stability.clear();
    _lanHints.clear();
}

QCoro::Task<> NasDataPlane::suspendP2pSessions()
{
    QPointer self(this);
    QStringList suspended;
    for (auto session = _sessions.cbegin(); session != _sessions.cend(); ++session) {
        if (session->transport == ConnTransport::p2pDirect && _holdsP2pSession(session.key()))
            suspended << session.key();
    }
    for (const QString &deviceId : suspended) {
        _dropSession(deviceId);
        _p2pDeadlines.remove(deviceId);
    }
    for (const QString &deviceId : suspended) {
        co_await _closeP2p(deviceId);
        if (!self)
            co_return;
    }
}

void NasDataPlane::onNetworkChanged()
{
    ++_networkGeneration;
    QList<CardNasEntry> collected;
    QSet<QString> withDirectState;
    for (const Session &session : std::as_const(_sessions)) {
        collected << session.entry;
        withDirectState.insert(session.entry.deviceId);
    }
    for (auto health = _p2pHealth.cbegin(); health != _p2pHealth.cend(); ++health)
        withDirectState.insert(health.key());
    for (const QString &deviceId : std::as_const(withDirectState))
        _closeP2p(deviceId);

    _sessions.clear();
    _p2pHealth.clear();
    _inFlight.clear();
    resetP2pCooldowns();
    _repick(std::move(collected));
}

QCoro::Task<> NasDataPlane::_repick(QList<CardNasEntry> collected)
{
    QPointer self(this);
    const int network = _networkGeneration;
    const NasPurgeGenerations::UnchangedTest unchanged = _purges.unchangedSinceNow();
    QList<CardNasEntry> entries;
    try {
        const std::optional<AccountCard> card = co_await _container.read(accountCardStoreProvider).read(true);
        if (card)
            entries = card->nases();
    } catch (...) {
        // An unreadable card: the NASes that had sessions are picked again.
    }
    if (!self || network != _networkGeneration)
        co_return;
    if (entries.isEmpty())
        entries = collected;

    const std::optional<ConnectionProfile> &active = _container.read(connectionManagerProvider).profile();
    for (const CardNasEntry &entry : std::as_const(entries)) {
        const bool isActive = active && active->deviceId == entry.deviceId;
        if (unchanged(entry.deviceId) && !isActive && !entry.tombstoneKind)
            ignoringFailure(ensureSession(entry));
    }
}

NasDataPlane::Guard NasDataPlane::_guardFor(const QString &deviceId) const
{
    return Guard{_networkGeneration, _purges.of(deviceId)};
}

bool NasDataPlane::_purged(const QString &deviceId, const Guard &guard) const
{
    return _purges.of(deviceId) != guard.purge;
}

TransportStabilityPolicy &NasDataPlane::_stabilityFor(const QString &deviceId)
{
    auto policy = _stability.find(deviceId);
    if (policy == _stability.end())
        policy = _stability.emplace(deviceId, TransportStabilityPolicy(rankOf)).first;
    return policy->second;
}

P2pBackoffPolicy &NasDataPlane::_p2pBackoffFor(const QString &deviceId)
{
    return _p2pBackoffs[deviceId];
}

ScopedTokenStore &NasDataPlane::_tokensFor(const QString &deviceId)
{
    // Kept for the life of the data plane: clients built over a store may
    // outlive the session they were built for.
    std::unique_ptr<ScopedTokenStore> &store = _tokenStores[deviceId];
    if (!store)
        store = std::make_unique<ScopedTokenStore>(_tokens, deviceId);
    return *store;
}

bool NasDataPlane::_holdsP2pSession(const QString &deviceId) const
{
    return _p2pClient && _p2pClient->sessionFor(deviceId).has_value();
}

const Provider<NasDataPlane> nasDataPlaneProvider{"nasDataPlane", [](Container &c) {
    auto plane = std::make_unique<NasDataPlane>(c);
    QObject::connect(&c.read(networkIdentityProvider), &StateNotifierBase::changed, plane.get(),
                     &NasDataPlane::onNetworkChanged);
    return plane;
}};

} // namespace kestrova
