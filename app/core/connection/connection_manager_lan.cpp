// New local addresses of the active NAS: rediscovery when nothing answers,
// and LAN hints from the NAS itself while a remote route is in use.

#include "core/account/device_registry.h"
#include "core/connection/connection_manager.h"
#include "core/connection/lan_hint_schedule.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/probe_lan_hints.h"
#include "core/device/device_connectivity.h"
#include "platform/logging/ignore_failure.h"

#include <array>

namespace kestrova {

namespace {

using namespace std::chrono_literals;

// Waits between rediscovery attempts; _rediscoverStep indexes them and lastStep, the last index,
// holds the step at 900 s.
constexpr std::array<std::chrono::seconds, 4> rediscoveryWaits{30s, 60s, 300s, 900s};
constexpr int lastStep = 3;

} // namespace

// A result is applied only while the generation and the profile's purge count are unchanged.
bool ConnectionManager::_stillCurrent(const ConnectionProfile &profile, quint64 generation, qint64 purge) const
{
    return generation == _generation && _purgeOf(profile) == purge;
}

// From step 0 the wait is 30 s and the step becomes 1; the fourth and every later attempt wait 900
// s until a find resets the step.
void ConnectionManager::_armBackoff(Timestamp now)
{
    _rediscoverNotBefore = now + rediscoveryWaits[static_cast<std::size_t>(_rediscoverStep)];
    if (_rediscoverStep < lastStep)
        ++_rediscoverStep;
}

QCoro::Task<ConnectionManager::OptionalState> ConnectionManager::_rediscover(ConnectionProfile profile,
                                                                            EndpointProbe probe)
{
    const Timestamp now = _clock.now();
    // Nothing is tried offline or before the back-off moment; arming it before the search makes a
    // second call during the search return at once.
    if (!_online.value() || (_rediscoverNotBefore && now < *_rediscoverNotBefore))
        co_return std::nullopt;
    QPointer self(this);
    _armBackoff(now);
    const quint64 generation = _generation;
    const qint64 purge = _purgeOf(profile);

    // Each candidate counts only if it answers the identity probe at its LAN URL.
    const NasVerify verify = [probe](NasDevice device) { return probeAnswers(probe, lanUrl(device.ip, device.port)); };
    const std::optional<NasDevice> device =
        co_await _rediscovery(profile.deviceId, profile.lan.port, verify, profile.lan.ips);
    // A device of another id is ignored, and the chosen URL is probed again before it is used.
    if (!self || !device || device->id != profile.deviceId)
        co_return std::nullopt;
    const QString url = lanUrl(device->ip, device->port);
    const bool answered = co_await probeAnswers(probe, url);
    if (!self || !answered || !_stillCurrent(profile, generation, purge))
        co_return std::nullopt;

    // The found IP goes first in the profile's list; the back-off then starts over from 30 s.
    const ConnectionProfile found = profile.copyWithLanIps(ipsWithFirst(device->ip, profile.lan.ips), device->port,
                                                           device->name);
    _logRoute(QStringLiteral("rediscovery found NAS %1 at %2").arg(profile.deviceId, url));
    _profile = found;
    _rediscoverNotBefore.reset();
    _rediscoverStep = 0;
    // Persisted before the registry learns it, and the registry only while the check still holds.
    co_await found.persist(_storage);
    if (!self || !_stillCurrent(profile, generation, purge))
        co_return std::nullopt;
    co_await _registry.remember(found);
    NasConnectionState state;
    state.transport = ConnTransport::lan;
    state.url = url;
    co_return state;
}

QCoro::Task<> ConnectionManager::_refreshLanHints(ConnectionProfile profile, quint64 generation, qint64 purge)
{
    const Timestamp now = _clock.now();
    // Rate-limited by _lanHints; advancing at once keeps an overlapping call from fetching again.
    if (!_lanHints.due(now))
        co_return;
    QPointer self(this);
    _lanHints.advance(now);

    const ClientLink link = _linkCheck();
    // Only Wi-Fi or Ethernet allows probing LAN hints below; a change of remote access is handled
    // on any link.
    const bool localLink = link == ClientLink::wifi || link == ClientLink::ethernet;
    if (!_stillCurrent(profile, generation, purge))
        co_return;

    std::optional<ConnectionProfile> fetched;
    try {
        // A failed fetch is swallowed and ends the refresh.
        fetched = co_await _fetchProfile(nullptr);
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("fetching the NAS's own profile for LAN hints"));
    }
    if (!self || !fetched || !_stillCurrent(profile, generation, purge))
        co_return;

    if (fetched->deviceId == profile.deviceId && profile.remoteAccessDiffersFrom(*fetched)) {
        const ConnectionProfile merged = profile.withRemoteAccessFrom(*fetched);
        // A new route set goes through applyProfile; otherwise the merged profile is only adopted
        // and stored.
        if (merged.remoteRoutesDifferFrom(profile)) {
            _logRoute(QStringLiteral("NAS %1 reports other remote routes; its profile is applied again").arg(profile.deviceId));
            co_await applyProfile(merged);
            co_return;
        }
        // Only health flags or notes changed: no new route set.
        co_await _adoptProfile(merged, generation, purge);
        co_return;
    }
    if (!localLink)
        co_return;

    // A probe that fails counts as no answer.
    const EndpointProbe probe = [checkProbe = _probeFunction()](QString url) {
        return probeAnswers(checkProbe, std::move(url));
    };
    // Named before the await (see the GCC 12 note in connection_manager_direct.cpp).
    const std::function<bool()> stillCurrent = [this, self, profile, generation, purge] {
        return self && _stillCurrent(profile, generation, purge);
    };
    const std::optional<ConnectionProfile> hinted = co_await probeLanHints(profile, *fetched, probe, stillCurrent);
    if (!self || !hinted)
        co_return;
    // value(0) yields an empty string if the hinted list has no IP.
    _logRoute(QStringLiteral("a LAN hint of NAS %1 answered at %2").arg(profile.deviceId, hinted->lan.ips.value(0)));
    _lanHints.reset();
    co_await _adoptProfile(*hinted, generation, purge);
}

// _profile is set before persisting so it is current at once; the registry learns it only if the
// check still holds.
QCoro::Task<> ConnectionManager::_adoptProfile(ConnectionProfile profile, quint64 generation, qint64 purge)
{
    QPointer self(this);
    _profile = profile;
    co_await profile.persist(_storage);
    if (!self || !_stillCurrent(profile, generation, purge))
        co_return;
    co_await _registry.remember(profile);
}

} // namespace kestrova
