// Route resolution of one connection check.

#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/endpoint_resolver.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/route_log_text.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <algorithm>

namespace kestrova {

namespace {

// Builds the state a route resolves to; neither the direct-failed nor the verifying flag is set
// unless given.
NasConnectionState stateOf(ConnTransport transport, QString url, bool directFailed = false, bool verifying = false)
{
    NasConnectionState state;
    state.transport = transport;
    state.url = std::move(url);
    state.directFailed = directFailed;
    state.verifying = verifying;
    return state;
}

} // namespace

// Origin, LAN and custom-domain routes are raced first; the direct session and the tunnel are
// tried only after the race gives no winner.
bool ConnectionManager::_isCheapRung(ConnRung rung)
{
    return rung == ConnRung::origin || rung == ConnRung::lan || rung == ConnRung::customDomain;
}

// Every probe goes through _tickProbe, so each probed URL updates _probeFailures and
// _probeRecoveries.
EndpointProbe ConnectionManager::_probeFunction()
{
    // Attempts of a race may outlive the manager: the probe holds it weakly.
    return [self = QPointer(this)](QString url) { return _tickProbe(self, std::move(url)); };
}

// Holds the manager only through self and checks it after the await; a probe with no profile asks
// with an empty device id.
QCoro::Task<bool> ConnectionManager::_tickProbe(QPointer<ConnectionManager> self, QString url)
{
    if (!self)
        co_return false;
    const QString deviceId = self->_profile ? self->_profile->deviceId : QString();
    const NasIdentityProbeResult result = co_await self->_checkProbe(url, deviceId, self->_probeClient);
    if (!self)
        co_return false;
    // Each map keeps only the latest probe's outcome per URL: a result without a failure or
    // recovery removes the old entry.
    if (result.failure)
        self->_probeFailures.insert(url, *result.failure);
    else
        self->_probeFailures.remove(url);
    if (result.recovery)
        self->_probeRecoveries.insert(url, *result.recovery);
    else
        self->_probeRecoveries.remove(url);
    co_return result.identity;
}

// An answer counts toward the live session's health only if the URL is still the live session's.
QCoro::Task<bool> ConnectionManager::_verifyLive(QString url)
{
    QPointer self(this);
    const bool answered = co_await _tickProbe(self, url);
    if (!self)
        co_return false;
    if (answered && _p2pUrl == url)
        _p2pAnswered();
    co_return answered;
}

QCoro::Task<NasConnectionState> ConnectionManager::_resolveTransport()
{
    QPointer self(this);
    // The cache is read once; each await is followed by a generation check, so a profile chosen
    // meanwhile is not overwritten.
    if (!_profile && !_cacheLoaded) {
        const quint64 generation = _generation;
        try {
            const std::optional<ConnectionProfile> cached = co_await _loadCached();
            if (!self || generation != _generation)
                co_return NasConnectionState{};
            if (cached) {
                co_await _tokens.setActive(cached->deviceId);
                if (!self || generation != _generation)
                    co_return NasConnectionState{};
            }
            // Hidden by a refusing credential store: not read yet.
            if (!cached && _cacheRefusedAtStart())
                _readCacheWhenStoreAnswers();
            else
                _cacheLoaded = true;
            // Set even when no profile was cached, so the resolution below takes the route without
            // a profile.
            _profile = cached;
            if (cached)
                _logRoute(QStringLiteral("the cached profile of NAS %1 is the active one").arg(cached->deviceId));
        } catch (...) {
            // On a failed load _cacheLoaded stays false, so the next check reads the cache again.
            ignoreFailure(_component, QStringLiteral("loading the cached connection profile"));
        }
        if (!self)
            co_return NasConnectionState{};
    }
    if (!_profile) {
        std::optional<NasConnectionState> recovering = co_await _resolveWithoutProfile();
        co_return recovering.value_or(NasConnectionState{});
    }
    NasConnectionState resolved = co_await _resolveWithProfile(*_profile);
    co_return resolved;
}

QCoro::Task<std::optional<NasConnectionState>> ConnectionManager::_resolveWithoutProfile()
{
    // A NAS on this computer that answers in recovery is the one route
    // without a profile.
    if (!_isDesktop)
        co_return std::nullopt;
    // Only desktops look for a local recovery NAS; a failed lookup counts as none.
    std::optional<LocalRecovery> local;
    try {
        local = co_await _localRecovery();
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("looking for a NAS in recovery on this computer"));
    }
    if (!local)
        co_return std::nullopt;
    NasConnectionState state = stateOf(ConnTransport::lan, local->baseUrl);
    state.recovery = local->recovery;
    co_return state;
}

QCoro::Task<NasConnectionState> ConnectionManager::_resolveWithProfile(ConnectionProfile profile)
{
    QPointer self(this);
    const P2PClientHandle client = _p2p;
    const EndpointProbe probe = _probeFunction();

    // A background dial starts only on the first check of a new episode, with no transfer held,
    // direct access advertised, a client, direct access due and no live session; the flag is
    // cleared either way.
    const bool backgroundDial = _dialOnNewEpisode && !_transfers.held() && profile.p2p.enabled && client && _p2pDue() &&
                                !_p2pUrl;
    _dialOnNewEpisode = false;

    // The live session is checked alongside the race, unless it answered lately.
    std::optional<QCoro::Task<bool>> liveCheck;
    bool liveAnswered = false;
    // A live session that answered lately skips the check; otherwise it is started before the race
    // so both run together.
    if (_p2pUrl && profile.p2p.enabled && client && _p2pDue()) {
        if (_p2pHealth.answeredWithin(_clock.now()))
            liveAnswered = true;
        else
            liveCheck.emplace(_verifyLive(*_p2pUrl));
    }

    std::optional<QCoro::Task<OptionalState>> dial;
    if (backgroundDial)
        dial.emplace(_dialGuarded(profile));

    // Rungs the client, platform and profile allow, cut down to the cheap ones.
    std::vector<ConnRung> cheap = eligibleRungs(client != nullptr, _isWeb, profile, _servingOrigin);
    std::erase_if(cheap, [](ConnRung rung) { return !_isCheapRung(rung); });
    const RaceOutcome race = co_await raceEndpoints(_clock, probe, profile, cheap, _servingOrigin);
    if (!self)
        co_return NasConnectionState{};

    // A winning cheap route is used even if a background dial is running; that dial is handed over
    // so its session is closed when it arrives.
    if (race.winner) {
        if (dial) {
            _logRoute(routeLogText(race.winner->transport, race.winner->url) +
                      QStringLiteral(" won the race; a direct session still being dialled will not be kept"));
            detach(_forgetWhenDialled(std::move(*dial)), this, _component);
        }
        co_return stateOf(race.winner->transport, race.winner->url);
    }

    OptionalState direct;
    // After a background dial that gave nothing, the tunnel is there because
    // the direct route failed; otherwise only when attempts are backing off.
    bool directFailed = true;
    if (!dial) {
        // Without a background dial, the profile is first completed from the account card; none
        // means it was replaced, and the check ends empty.
        std::optional<ConnectionProfile> completed = co_await _completeFromCard(profile);
        if (!self || !completed)
            co_return NasConnectionState{};
        profile = *completed;
        direct = co_await _resolveDirect(profile, std::move(liveCheck), liveAnswered);
        if (!self)
            co_return NasConnectionState{};
        // True whenever _p2pNotBefore holds a moment, which a failed dial or a teardown of the
        // live session sets.
        directFailed = _p2pNotBefore.has_value();
    } else {
        direct = co_await std::move(*dial);
        if (!self)
            co_return NasConnectionState{};
    }
    if (direct)
        co_return *direct;
    // Fallbacks in order: tunnel, then rediscovery, then an empty state.
    OptionalState tunnel = co_await _resolveCloudflare(profile, probe, directFailed);
    if (!self)
        co_return NasConnectionState{};
    if (tunnel)
        co_return *tunnel;
    OptionalState found = co_await _rediscover(profile, probe);
    co_return found.value_or(NasConnectionState{});
}

QCoro::Task<std::optional<ConnectionProfile>> ConnectionManager::_completeFromCard(ConnectionProfile profile)
{
    // Gives the profile to go on with, or none when it was replaced meanwhile.
    const Timestamp now = _clock.now();
    // Done at most once per completionInterval; at exactly the stored moment it still waits.
    if (!profile.remoteAccessIncomplete() || (_completionNotBefore && now <= *_completionNotBefore))
        co_return profile;
    QPointer self(this);
    _completionNotBefore = now + completionInterval;
    const quint64 generation = _generation;
    const qint64 purge = _purgeOf(profile);
    try {
        const std::optional<ConnectionProfile> card = co_await _cardProfile(profile.deviceId);
        if (!self || !_stillCurrent(profile, generation, purge))
            co_return std::nullopt;
        if (!card)
            co_return profile;
        ConnectionProfile filled = profile.fillRemoteAccessFrom(*card);
        // Compared as compact JSON so an unchanged profile is neither set nor persisted.
        if (filled.toCompactJson() != profile.toCompactJson()) {
            _profile = filled;
            co_await filled.persist(_storage);
            if (!self || !_stillCurrent(profile, generation, purge))
                co_return std::nullopt;
        }
        co_return filled;
    } catch (...) {
        // A failed card read keeps the profile as it was.
        ignoreFailure(_component, QStringLiteral("completing the profile from the account card"));
    }
    if (!self)
        co_return std::nullopt;
    co_return profile;
}

QCoro::Task<ConnectionManager::OptionalState>
ConnectionManager::_resolveDirect(ConnectionProfile profile, std::optional<QCoro::Task<bool>> liveCheck, bool liveAnswered)
{
    QPointer self(this);
    const P2PClientHandle client = _p2p;
    // Skip reasons are logged in this order of priority; the return below tests the same
    // conditions, since _p2pUnavailable makes _p2pDue false.
    if (_p2pUnavailable)
        _logP2pSkip(QStringLiteral("direct connection is not available in this build"));
    else if (!profile.p2p.enabled)
        _logP2pSkip(QStringLiteral("this NAS does not advertise direct access"));
    else if (!client)
        _logP2pSkip(QStringLiteral("direct-connection library unavailable on this build"));
    else if (!_p2pDue())
        _logP2pSkip(QStringLiteral("waiting out the backoff from an earlier failure"));

    if (!profile.p2p.enabled || !client || !_p2pDue())
        co_return std::nullopt;

    if (!_p2pUrl) {
        // A held transfer blocks only a new dial; a live session is still checked below.
        if (_transfers.held()) {
            _logP2pSkip(QStringLiteral("a file transfer is using the current connection"));
            co_return std::nullopt;
        }
        OptionalState dialled = co_await _dialGuarded(profile);
        co_return dialled;
    }

    bool answered = liveAnswered;
    if (!answered && liveCheck) {
        answered = co_await std::move(*liveCheck);
        if (!self)
            co_return std::nullopt;
    }
    if (!_p2pUrl) // forgotten while it was being checked
        co_return std::nullopt;
    const QString url = *_p2pUrl;
    const Timestamp now = _clock.now();
    // An answered check ticks the back-off record and keeps the session.
    if (answered) {
        _p2pBackoff.tick(now);
        co_return stateOf(ConnTransport::p2pDirect, url);
    }
    // A miss within the health record's tolerance keeps the session, marked verifying when the
    // record says so, and is logged once until an answer or a reset clears the flag.
    if (!_p2pHealth.shouldTearDown(now)) {
        if (!_p2pMissLogged) {
            _logP2p(LogLevel::warn, QStringLiteral("live direct connection missed a health check"));
            _p2pMissLogged = true;
        }
        co_return stateOf(ConnTransport::p2pDirect, url, false, _p2pHealth.isVerifying(now));
    }
    const auto silence = std::chrono::duration_cast<std::chrono::seconds>(_p2pHealth.silentFor(now));
    _logP2p(LogLevel::warn,
            QStringLiteral("live direct connection torn down after %1s without an answer").arg(silence.count()));
    // State is cleared and the back-off armed before the close is awaited, so other checks
    // meanwhile see no live session.
    _p2pUrl.reset();
    _p2pForgotten();
    _armP2pBackoff();
    co_await client->close();
    co_return std::nullopt;
}

QCoro::Task<ConnectionManager::OptionalState>
ConnectionManager::_resolveCloudflare(ConnectionProfile profile, EndpointProbe probe, bool directFailed)
{
    QPointer self(this);
    const std::optional<QString> url = cloudflareUrl(profile);
    // Published means the profile's tunnel URL is the one already in use; a recent answer then
    // spares a probe.
    const bool published = url && _tunnelUrl == url;
    if (published && _tunnelHealth.answeredWithin(_clock.now()))
        co_return stateOf(ConnTransport::cloudflare, *_tunnelUrl, directFailed);

    const std::optional<ResolvedEndpoint> endpoint = co_await resolveCloudflareEndpoint(profile, probe);
    if (!self)
        co_return std::nullopt;
    const Timestamp now = _clock.now();
    if (endpoint) {
        // A fresh find renews the tunnel's answer record.
        _tunnelHealth.answered(now);
        co_return stateOf(ConnTransport::cloudflare, endpoint->url, directFailed);
    }
    // A tunnel that answered before is kept through up to 30 s of silence.
    if (url && _tunnelUrl == url && !_tunnelHealth.shouldTearDown(now))
        co_return stateOf(ConnTransport::cloudflare, *_tunnelUrl, directFailed, _tunnelHealth.isVerifying(now));
    co_return std::nullopt;
}

QCoro::Task<ConnectionManager::OptionalState> ConnectionManager::_dialGuarded(ConnectionProfile profile)
{
    // A failure to read the tokens ends the dial without a session.
    try {
        // Any exception, not only a token failure, is caught and gives no state.
        OptionalState dialled = co_await _dialNewP2pSession(profile, _p2p);
        co_return dialled;
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("dialling a direct session"));
    }
    co_return std::nullopt;
}

QCoro::Task<> ConnectionManager::_forgetWhenDialled(QCoro::Task<OptionalState> dial)
{
    // The race already chose a cheaper route: a session the dial still
    // establishes is not kept.
    QPointer self(this);
    // Waits for the whole dial; only a session it actually produced is dropped and closed in the
    // background.
    const OptionalState dialled = co_await std::move(dial);
    if (!self || !dialled)
        co_return;
    _logRoute(QStringLiteral("the direct session dialled alongside the race was closed"));
    _p2pUrl.reset();
    _p2pForgotten();
    if (_p2p)
        detach(_p2p->close(), this, _component);
}

} // namespace kestrova
