#pragma once

#include "core/account/card_nas_entry.h"
#include "core/api/scoped_token_store.h"
#include "core/connection/lan_hint_schedule.h"
#include "core/connection/live_transport_health.h"
#include "core/connection/nas_plane_result.h"
#include "core/connection/p2p_backoff_policy.h"
#include "core/connection/transport_stability_policy.h"
#include "core/http/http_client.h"
#include "platform/async/completion.h"
#include "platform/async/shared_result.h"

#include <memory>
#include <optional>

namespace kestrova {

// Everything the data plane keeps for one NAS of the account: its signed
// session, the cooldown of its sign-in, its direct route (back-off, health),
// the hysteresis of its route kind, the schedule of its LAN hints, and the work
// running for it.
//
// The work in flight and the token store outlive every reset: running steps
// drop their own results by the guard numbers, a newer dial must still wait
// for an older one, and clients built over the store may outlive their session.
class NasRoute {
public:
    struct Session {
        CardNasEntry entry;
        QString baseUrl;
        std::shared_ptr<HttpClient> client;
        ConnTransport transport = ConnTransport::offline;
    };
    using Ensure = std::shared_ptr<SharedResult<NasPlaneResult>>;

    NasRoute(NasTokenStore &tokens, QString deviceId);
    NasRoute(const NasRoute &) = delete;
    NasRoute &operator=(const NasRoute &) = delete;

    ScopedTokenStore &tokens() { return _tokens; }

    const std::optional<Session> &session() const { return _session; }
    void setSession(Session session) { _session = std::move(session); }
    void clearSession() { _session.reset(); }
    // The session and the health record of its direct route.
    void dropSession();

    // After a sign-in with the cloud identity failed, none is tried before `until`.
    bool recognitionCoolingDown(Timestamp now) const { return _recognitionCooldown && *_recognitionCooldown > now; }
    void coolRecognitionUntil(Timestamp until) { _recognitionCooldown = until; }
    void clearRecognitionCooldown() { _recognitionCooldown.reset(); }

    TransportStabilityPolicy &stability() { return _stability; }
    LanHintSchedule &lanHints() { return _lanHints; }
    P2pBackoffPolicy &p2pBackoff() { return _p2pBackoff; }

    // Direct route.
    bool p2pBackingOff(Timestamp now) const { return _p2pNotBefore && *_p2pNotBefore > now; }
    // Counts a failure and gives the time before which no dial starts.
    Timestamp armP2pBackoff(Timestamp now);
    // A new session answered through its first check.
    void p2pConnected(Timestamp now);
    bool watchesP2pHealth() const { return _p2pHealth.has_value(); }
    // A session found open counts as heard from at its first check.
    void watchP2pHealth(Timestamp now);
    void p2pAnswered(Timestamp now);
    bool p2pSilentTooLong(Timestamp now) const { return _p2pHealth && _p2pHealth->shouldTearDown(now); }
    void forgetP2pHealth() { _p2pHealth.reset(); }

    // The ensure running for this NAS; callers meanwhile share it.
    const Ensure &ensureInFlight() const { return _ensureInFlight; }
    void setEnsureInFlight(Ensure ensure) { _ensureInFlight = std::move(ensure); }
    void clearEnsureInFlight() { _ensureInFlight.reset(); }
    // The dial running for this NAS; a newer dial waits until it has cleaned up.
    const std::shared_ptr<Completion> &dialInFlight() const { return _dialInFlight; }
    void setDialInFlight(std::shared_ptr<Completion> dial) { _dialInFlight = std::move(dial); }
    void clearDialInFlight() { _dialInFlight.reset(); }

    // The NAS was forgotten: everything but the work in flight and the tokens.
    void forget();
    // Everybody signed out: the session, the sign-in cooldown and the wait
    // before the next dial; back-off counts, hysteresis and hints stay.
    void purgeSession();
    // The direct route starts over: no wait, no back-off count, no hysteresis,
    // hints at the shortest wait.
    void resetP2pCooldowns();
    // Its direct session was closed to save power: dialled again when needed.
    void suspendP2p();
    // A new network: the session and the ensure in flight go, cooldowns reset.
    void networkChanged();

private:
    ScopedTokenStore _tokens;
    std::optional<Session> _session;
    std::optional<Timestamp> _recognitionCooldown;
    TransportStabilityPolicy _stability;
    LanHintSchedule _lanHints;
    P2pBackoffPolicy _p2pBackoff;
    std::optional<Timestamp> _p2pNotBefore;
    std::optional<LiveTransportHealth> _p2pHealth;
    Ensure _ensureInFlight;
    std::shared_ptr<Completion> _dialInFlight;
};

} // namespace kestrova
