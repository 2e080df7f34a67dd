/*
 * Clears the state kept for one NAS in scopes of different width. dropSession clears only the
 * session and its direct-route health, and forget, purgeSession, suspendP2p and networkChanged
 * each clear more on top: cooldowns, back-off or the running ensure. None of these methods touches
 * the dial in flight or the token store.
 */
#include "core/connection/nas_route.h"

namespace kestrova {

namespace {

// Preference of the route kinds for the hysteresis: local first, the direct
// session last.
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

} // namespace

NasRoute::NasRoute(NasTokenStore &tokens, QString deviceId) : _tokens(tokens, std::move(deviceId)), _stability(rankOf) {}

void NasRoute::dropSession()
{
    _session.reset();
    _p2pHealth.reset();
}

Timestamp NasRoute::armP2pBackoff(Timestamp now)
{
    // The policy's arm() gives the delay. The resulting time is both stored, so p2pBackingOff
    // refuses dials until then, and returned.
    const Timestamp notBefore = now + _p2pBackoff.arm();
    _p2pNotBefore = notBefore;
    return notBefore;
}

void NasRoute::p2pConnected(Timestamp now)
{
    _p2pNotBefore.reset();
    // A fresh health record is started, so silence is measured from this connection and not from
    // an earlier session.
    _p2pHealth = LiveTransportHealth();
    _p2pHealth->answered(now);
    _p2pBackoff.connected(now);
}

void NasRoute::watchP2pHealth(Timestamp now)
{
    // A record is started only when none exists. Finding the session open again does not move an
    // existing record's last answer forward.
    if (!_p2pHealth)
        p2pAnswered(now);
}

void NasRoute::p2pAnswered(Timestamp now)
{
    if (!_p2pHealth)
        _p2pHealth.emplace();
    _p2pHealth->answered(now);
}

void NasRoute::forget()
{
    dropSession();
    _recognitionCooldown.reset();
    resetP2pCooldowns();
}

void NasRoute::purgeSession()
{
    dropSession();
    _recognitionCooldown.reset();
    _p2pNotBefore.reset();
}

void NasRoute::resetP2pCooldowns()
{
    _p2pNotBefore.reset();
    _p2pBackoff.reset();
    _stability.reset();
    _lanHints.reset();
}

void NasRoute::suspendP2p()
{
    dropSession();
    _p2pNotBefore.reset();
}

void NasRoute::networkChanged()
{
    dropSession();
    // Dropping the ensure in flight makes the next caller start a new run on the new network
    // instead of sharing one from the old network.
    _ensureInFlight.reset();
    resetP2pCooldowns();
}

} // namespace kestrova
