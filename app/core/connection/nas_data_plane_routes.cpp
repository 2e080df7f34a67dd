// Direct sessions to the account's other NASes, and their local addresses
// while they are reached remotely. Each NAS keeps its own back-off, health and
// schedule, so an unreachable NAS is not dialled or probed over and over.

#include "core/account/account_card_store.h"
#include "core/connection/choose_dial_credentials.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/probe_lan_hints.h"
#include "platform/logging/ignore_failure.h"
#include "platform/time/clock.h"

namespace kestrova {

// Reuses an open direct session after a health check; otherwise it respects the back-off, waits
// for older dials and dials anew. The guard is noted before any wait, so a dial that spans a
// network change or a forget drops its result.
QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_dialP2p(CardNasEntry entry, P2PClientHandle client)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Guard guard = _guardFor(deviceId);
    // An open session is only checked, never dialled again. The check itself may tear it down.
    if (const std::optional<P2PSession> session = client->sessionFor(deviceId))
        co_return co_await _checkLiveP2pSession(deviceId, session->loopbackBase(), client, guard);

    // While backing off after a failed dial, no direct route is offered.
    if (_route(deviceId).p2pBackingOff(_clock.now()))
        co_return std::nullopt;

    // Dials of one NAS run one after another: a newer one waits until the
    // older (superseded) one has cleaned up.
    while (const std::shared_ptr<Completion> running = _route(deviceId).dialInFlight()) {
        // After waking, the loop reads the mark again, because another waiter may have registered
        // its own dial in the meantime. If the plane was destroyed during the wait, it stops.
        co_await Completion::wait(running);
        if (!self)
            co_return std::nullopt;
    }
    // Checked after the waits: a network change or a forget during them makes this dial moot.
    if (_superseded(deviceId, guard))
        co_return std::nullopt;

    // The destructor runs on every exit from the coroutine, including when its frame is destroyed,
    // so the mark is always cleaned up and waiters always wake.
    struct DialMark {
        QPointer<NasDataPlane> plane;
        QString deviceId;
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        ~DialMark()
        {
            // The comparison with `done` means an older dial never clears a mark set by a newer
            // one.
            if (plane && plane->_route(deviceId).dialInFlight() == done)
                plane->_route(deviceId).clearDialInFlight();
            // The dial completes even when the plane is gone, so waiting dials wake and see `self`
            // null.
            done->complete();
        }
    };
    const DialMark mark{self, deviceId};
    // The mark is set before the first await, so any dial arriving meanwhile waits on this one.
    _route(deviceId).setDialInFlight(mark.done);
    co_return co_await _dialNewP2pSession(std::move(entry), std::move(client), guard);
}

QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_checkLiveP2pSession(QString deviceId, QString url,
                                                                                P2PClientHandle client, Guard guard)
{
    QPointer self(this);
    // A session found open without a health record counts as heard from now, so its silence is
    // measured from this check.
    _route(deviceId).watchP2pHealth(_clock.now());
    const ResolvedEndpoint route{url, ConnTransport::p2pDirect};

    const bool answered = co_await _healthProbe(url);
    if (!self)
        co_return std::nullopt;
    const Timestamp now = _clock.now();
    if (answered) {
        _route(deviceId).p2pAnswered(now);
        co_return route;
    }
    // One unanswered probe is not enough to tear the session down; only the health record's
    // verdict of too long a silence does that.
    if (!_route(deviceId).p2pSilentTooLong(now))
        co_return route; // the session gets more time

    _logRoute(deviceId, QStringLiteral("direct session torn down after too long without an answer"));
    _route(deviceId).forgetP2pHealth();
    co_await client->closeFor(deviceId);
    // A network change or a forget resets the cooldowns. Arming back-off for a superseded dial
    // would block the next, current dial.
    if (self && !_superseded(deviceId, guard))
        _route(deviceId).armP2pBackoff(_clock.now());
    co_return std::nullopt;
}

QCoro::Task<std::optional<ResolvedEndpoint>> NasDataPlane::_dialNewP2pSession(CardNasEntry entry,
                                                                              P2PClientHandle client, Guard guard)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    // The credentials come from this NAS's own scoped tokens and may require a fresh cloud id
    // token.
    const std::optional<DialCredentials> credentials =
        co_await chooseDialCredentials(_route(deviceId).tokens(), _freshIdToken, _clock, this);
    if (!self || !credentials)
        co_return std::nullopt; // nothing to sign the offer with: try again next time

    const std::optional<P2PSession> session = co_await client->connectFor(
        deviceId, entry.p2p, credentials->accessToken, credentials->idToken, credentials->refreshToken);
    if (!self)
        co_return std::nullopt;
    // A superseded dial closes any session it opened, so none is left open unowned, and it arms no
    // back-off.
    if (_superseded(deviceId, guard)) {
        if (session)
            co_await client->closeFor(deviceId);
        co_return std::nullopt;
    }
    // A failed connect arms back-off, so later _dialP2p calls return at once until that time.
    if (!session) {
        _route(deviceId).armP2pBackoff(_clock.now());
        _logRoute(deviceId, QStringLiteral("direct session could not be opened; backing off"));
        co_return std::nullopt;
    }

    const QString url = session->loopbackBase();
    const bool answered = co_await _healthProbe(url);
    if (!self)
        co_return std::nullopt;
    if (_superseded(deviceId, guard) || !answered) {
        // Evaluated again to pick the message and decide on back-off: a NAS that does not answer
        // counts as a failure, but a superseded dial does not.
        const bool superseded = _superseded(deviceId, guard);
        _logRoute(deviceId, superseded ? QStringLiteral("new direct session closed: superseded while it was checked")
                                       : QStringLiteral("new direct session closed: the NAS did not answer through it"));
        co_await client->closeFor(deviceId);
        if (self && !superseded)
            _route(deviceId).armP2pBackoff(_clock.now());
        co_return std::nullopt;
    }
    // Clears the wait, starts a fresh health record and reports the success to the back-off
    // policy.
    _route(deviceId).p2pConnected(_clock.now());
    co_return ResolvedEndpoint{url, ConnTransport::p2pDirect};
}

// Asks the NAS, through `client`, for the profile it reports about itself, and probes the LAN
// addresses in it. An address that answers as this NAS is written to the account card. `purge` is
// the purge generation the caller noted.
QCoro::Task<> NasDataPlane::_refreshLanHints(CardNasEntry entry, std::shared_ptr<HttpClient> client, qint64 purge)
{
    QPointer self(this);
    const QString deviceId = entry.deviceId;
    const Timestamp now = _clock.now();
    LanHintSchedule &schedule = _route(deviceId).lanHints();
    if (!schedule.due(now))
        co_return;
    // The schedule advances before any await, so a failed or interrupted attempt still waits for
    // the next slot.
    schedule.advance(now);

    const ClientLink link = _linkCheck();
    // LAN addresses are of use only while the client itself is on a local network.
    if (link != ClientLink::wifi && link != ClientLink::ethernet)
        co_return;

    std::optional<ConnectionProfile> fetched;
    try {
        fetched = co_await _fetchProfile(client);
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("fetching a NAS's own profile for LAN hints"));
        co_return; // the schedule has advanced already
    }
    if (!self)
        co_return;

    // A probe that fails passes its failure to the caller.
    const EndpointProbe probe = [identityProbe = _identityProbe, deviceId](QString url) {
        // Every candidate address is checked against this NAS's device id.
        return identityProbe(std::move(url), deviceId);
    };
    // Named before the await: GCC 12 mishandles temporaries (a lambda, the
    // converted profile) inside a co_await expression.
    const std::function<bool()> alive = [self] { return !self.isNull(); };
    const ConnectionProfile known = entry.toConnectionProfile();
    const std::optional<ConnectionProfile> hinted = co_await probeLanHints(known, *fetched, probe, alive);
    // Compared with the caller's generation: if the NAS was forgotten or anybody signed out during
    // probing, the card is not updated.
    if (!self || !hinted || _purges.of(deviceId) != purge)
        co_return;

    _logRoute(deviceId, QStringLiteral("a LAN hint answered at ") + hinted->lan.ips.value(0));
    // After an address answers, the schedule starts over from its first wait.
    _route(deviceId).lanHints().reset();
    const CardNasEntry updated =
        CardNasEntry::fromConnectionProfile(*hinted, _clock.now().toUtc(), entry.role, entry.registryKey);
    try {
        co_await _cardStore().upsertNas(updated, false);
    } catch (...) {
        // The card keeps the old addresses; the session is unaffected.
        ignoreFailure(_component, QStringLiteral("recording a NAS's new LAN address on the account card"));
    }
}

} // namespace kestrova
