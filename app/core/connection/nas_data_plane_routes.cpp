// Direct sessions to the account's other NASes, and their local addresses
// while they are reached remotely. Each NAS keeps its own back-off, health and
// schedule, so an unreachable NAS is not dialled or probed over and over.

#include "core/account/account_card_store.h"
#include "core/api/jwt.h"
#include "core/connection/endpoint_race.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_purge_generations.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_dialP2p(CardNasEntry entry, P2PClientHandle client)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Guard guard = _guardFor(deviceId);
    if (const std::optional<P2PSession> session = client->sessionFor(deviceId))
        co_return co_await _checkLiveP2pSession(deviceId, session->loopbackBase(), client, guard);

    const auto deadline = _p2pDeadlines.constFind(deviceId);
    if (deadline != _p2pDeadlines.cend() && *deadline > _clock.now())
        co_return std::nullopt;

    // Dials of one NAS run one after another: a newer one waits until the
    // older (superseded) one has cleaned up.
    while (const std::shared_ptr<Completion> running = _dialsInFlight.value(deviceId)) {
        co_await Completion::wait(running);
        if (!self)
            co_return std::nullopt;
    }
    if (_superseded(deviceId, guard))
        co_return std::nullopt;

    struct DialMark {
        QPointer<NasDataPlane> plane;
        QString deviceId;
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        ~DialMark()
        {
            if (plane && plane->_dialsInFlight.value(deviceId) == done)
                plane->_dialsInFlight.remove(deviceId);
            done->complete();
        }
    };
    const DialMark mark{self, deviceId};
    _dialsInFlight.insert(deviceId, mark.done);
    co_return co_await _dialNewP2pSession(std::move(entry), std::move(client), guard);
}

QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_checkLiveP2pSession(QString deviceId, QString url,
                                                                                P2PClientHandle client, Guard guard)
{
    QPointer self(this);
    if (!_p2pHealth.contains(deviceId))
        _p2pHealth[deviceId].answered(_clock.now());
    const ResolvedEndpoint route{url, ConnTransport::p2pDirect};

    const bool answered = co_await _healthProbe(url);
    if (!self)
        co_return std::nullopt;
    const Timestamp now = _clock.now();
    if (answered) {
        _p2pHealth[deviceId].answered(now);
        co_return route;
    }
    const auto health = _p2pHealth.constFind(deviceId);
    if (health == _p2pHealth.cend() || !health->shouldTearDown(now))
        co_return route; // the session gets more time

    _p2pHealth.remove(deviceId);
    co_await client->closeFor(deviceId);
    if (self && !_superseded(deviceId, guard))
        _armP2pBackoff(deviceId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_dialNewP2pSession(CardNasEntry entry,
                                                                              P2PClientHandle client, Guard guard)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    ScopedTokenStore &tokens = _tokensFor(deviceId);
    const std::optional<QString> stored = co_await tokens.access();
    if (!self)
        co_return std::nullopt;

    const QString accessToken = stored.value_or(QString());
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
    if (accessToken.isEmpty()) {
        idToken = co_await _freshIdToken();
        if (!self || !idToken)
            co_return std::nullopt; // nothing to sign the offer with: try again next time
    } else if (jwtNeedsRefresh(accessToken, _clock.now())) {
        refreshToken = co_await tokens.refresh();
        if (!self)
            co_return std::nullopt;
    }

    const std::optional<P2PSession> session =
        co_await client->connectFor(deviceId, entry.p2p, accessToken, idToken, refreshToken);
    if (!self)
        co_return std::nullopt;
    if (_superseded(deviceId, guard)) {
        if (session)
            co_await client->closeFor(deviceId);
        co_return std::nullopt;
    }
    if (!session) {
        _armP2pBackoff(deviceId);
        co_return std::nullopt;
    }

    const QString url = session->loopbackBase();
    const bool answered = co_await _healthProbe(url);
    if (!self)
        co_return std::nullopt;
    if (_superseded(deviceId, guard) || !answered) {
        const bool superseded = _superseded(deviceId, guard);
        co_await client->closeFor(deviceId);
        if (self && !superseded)
            _armP2pBackoff(deviceId);
        co_return std::nullopt;
    }
    const Timestamp now = _clock.now();
    _p2pDeadlines.remove(deviceId);
    _p2pHealth[deviceId] = LiveTransportHealth();
    _p2pHealth[deviceId].answered(now);
    _p2pBackoffFor(deviceId).connected(now);
    co_return ResolvedEndpoint{url, ConnTransport::p2pDirect};
}

Timestamp NasDataPlane::_armP2pBackoff(const QString &deviceId)
{
    const Timestamp deadline = _clock.now() + _p2pBackoffFor(deviceId).arm();
    _p2pDeadlines.insert(deviceId, deadline);
    return deadline;
}

QCoro::Task<> NasDataPlane::_refreshLanHints(CardNasEntry entry, std::shared_ptr<HttpClient> client, qint64 purge)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Timestamp now = _clock.now();
    if (!_lanHints[deviceId].due(now))
        co_return;
    _lanHints[deviceId].advance(now);

    const ClientLink link = _linkCheck();
    if (link != ClientLink::wifi && link != ClientLink::ethernet)
        co_return;

    std::optional<ConnectionProfile> fetched;
    try {
        fetched = co_await _fetchProfile(client);
    } catch (...) {
        co_return; // the schedule has advanced already
    }
    if (!self)
        co_return;

    const ConnectionProfile profile = entry.toConnectionProfile();
    std::optional<QString> answering;
    for (const QString &address : profile.lanHintsFrom(*fetched)) {
        const bool answered = co_await _identityProbe(lanUrl(address, fetched->lan.port), deviceId);
        if (!self)
            co_return;
        if (answered) {
            answering = address;
            break;
        }
    }
    if (!answering || _purges.of(deviceId) != purge)
        co_return;

    _lanHints.remove(deviceId);
    const ConnectionProfile hinted = profile.copyWithLanIps(ipsWithFirst(*answering, profile.lan.ips), fetched->lan.port);
    const CardNasEntry updated =
        CardNasEntry::fromConnectionProfile(hinted, _clock.now().toUtc(), entry.role, entry.registryKey);
    try {
        co_await _container.read(accountCardStoreProvider).upsertNas(updated, false);
    } catch (...) {
        // The card keeps the old addresses; the session is unaffected.
    }
}

} // namespace kestrova
