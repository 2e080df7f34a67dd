/*
 * Looks for a NAS listening on the loopback host by trying candidate ports in turn, and separately
 * for one in recovery by reading health answers. probeLocalNas identifies a device through its
 * device-info endpoint and, for a claimed one, adds claim details. probeAndRememberLocalNas first
 * waits for the port notifier's restore so that the remembered id and port steer the search, then
 * records what it found. findLocalRecovery stops at the first port whose health answer looks like
 * a Kestrova NAS. The providers bind these to the shared clock, notifier and client, and replace
 * the probe with an empty one under UI tests.
 */
#include "core/discovery/local_nas_probe.h"

#include "core/nas/lan_url.h"
#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QPointer>

#include <chrono>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Each port gets its own short limit, so a sweep over ports where nothing listens costs at most
// this much per candidate.
constexpr auto perPortLimit = 600ms;

// A health answer of a Kestrova NAS: "status" ok or degraded, and a version
// and platform. Throws JsonDecodeError on members of the wrong type.
bool looksLikeKestrova(const Json &answer)
{
    // A non-object is rejected before any member is read, so only a member of the wrong type can
    // throw from here.
    if (!answer.is_object())
        return false;
    const QString status = json::readString(answer, "status");
    return (status == QStringLiteral("ok") || status == QStringLiteral("degraded")) &&
           !json::readString(answer, "version").isEmpty() && !json::readString(answer, "platform").isEmpty();
}

} // namespace

QCoro::Task<std::optional<NasDevice>> probeLocalNas(Clock &clock, HttpClientPtr client,
                                                    std::optional<QString> rememberedDeviceId,
                                                    std::optional<int> rememberedPort, QString host)
{
    // A null client makes the probe create its own and close it after the search, on success and
    // failure alike; a client that was passed in is left open for its owner.
    const bool owned = !client;
    if (owned)
        client = HttpClient::create(clock);
    std::optional<NasDevice> device;
    try {
        device = co_await findNasOnHost(client, host, QStringLiteral("This computer"), rememberedDeviceId,
                                        perPortLimit, rememberedPort);
        // Claim details are fetched only for a claimed device; fetchClaimIdentity hands back the
        // device unchanged on any failure.
        if (device && device->claimed) {
            NasDevice completed = co_await fetchClaimIdentity(*device, client);
            device = std::move(completed);
        }
    } catch (...) {
        // Any failure, from the port sweep or the claim fetch, becomes no device, and control
        // still reaches the close of an owned client below.
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("looking for a NAS on this computer"));
        device.reset();
    }
    if (owned)
        client->close(true);
    co_return device;
}

QCoro::Task<std::optional<NasDevice>> probeAndRememberLocalNas(LocalNasPortNotifier &notifier, Clock &clock,
                                                               HttpClientPtr client, QString host)
{
    QPointer guard(&notifier);
    // Waiting for the restore makes the stored id and port available, so the remembered port is
    // tried first and the remembered id is preferred.
    co_await notifier.restored();
    if (!guard)
        co_return std::nullopt;
    const std::optional<NasDevice> device =
        co_await probeLocalNas(clock, std::move(client), notifier.deviceId(), notifier.port(), host);
    // The notifier may have been destroyed during the probe; the guard keeps found() from being
    // called on it.
    if (device && guard)
        notifier.found(device->port, device->id);
    co_return device;
}

QCoro::Task<std::optional<LocalRecovery>> findLocalRecovery(Clock &clock, HttpClientPtr client, LocalNasFound found,
                                                            std::optional<int> preferredPort, QString host,
                                                            const QObject *owner)
{
    // The client's clock goes with the owner: no request may start after it.
    const QPointer<const QObject> ownerAlive(owner);
    // Without an owner there is nothing to watch, so the loop never ends early for lack of one.
    const bool guarded = owner != nullptr;
    const bool owned = !client;
    if (owned)
        client = HttpClient::create(clock);
    std::optional<LocalRecovery> result;
    // The preferred port, when it lies in the NAS port range, is tried first, then the rest of the
    // range in ascending order.
    for (int port : nasPortCandidates(preferredPort)) {
        if (guarded && !ownerAlive)
            co_return std::nullopt;
        const QString baseUrl = lanUrl(host, port);
        try {
            const HttpResponse response = co_await unsignedRequest(
                client, "GET", baseUrl + QStringLiteral("/api/v1/health"), perPortLimit, QStringLiteral("health probe"));
            if (response.statusCode != 200)
                continue;
            const Json answer = decodeJsonBody(response);
            if (!looksLikeKestrova(answer))
                continue;
            const QString deviceId = json::readString(answer, "device_id");
            const std::optional<NasRecovery> recovery = recoveryFromHealth(answer);
            // An empty device id is never reported to found, but the port still decides the search
            // below.
            if (!deviceId.isEmpty() && found)
                found(port, deviceId);
            if (recovery)
                result = LocalRecovery{baseUrl, *recovery};
            // Any port that answers like a Kestrova NAS ends the search, whether or not it is in
            // recovery: a healthy NAS gives no result, and later ports are not tried.
            break;
        } catch (...) {
            // Timeouts, transport errors and bodies that do not decode all move on to the next
            // port.
            continue;
        }
    }
    if (owned)
        client->close(true);
    co_return result;
}

const Provider<LocalNasProbe> localNasProbeProvider{"localNasProbe", [](Container &c) {
    if (runningUnderUiTest())
        return std::make_unique<LocalNasProbe>([]() -> QCoro::Task<std::optional<NasDevice>> { co_return std::nullopt; });
    LocalNasPortNotifier &notifier = c.read(localNasPortProvider);
    Clock &clock = c.read(clockProvider);
    const HttpClientPtr client = c.read(localNasHttpClientProvider);
    // The notifier and clock are captured by reference and must outlive the probe; the client
    // pointer is captured by value.
    return std::make_unique<LocalNasProbe>(
        [&notifier, &clock, client] { return probeAndRememberLocalNas(notifier, clock, client); });
}};

namespace {

QCoro::Task<std::optional<LocalRecovery>> findRememberedRecovery(LocalNasPortNotifier *notifier, Clock *clock,
                                                                 HttpClientPtr client)
{
    QPointer guard(notifier);
    co_await notifier->restored();
    if (!guard)
        co_return std::nullopt;
    // found goes through the guard, so a notifier destroyed mid-search is skipped rather than
    // called.
    const LocalNasFound found = [guard](int port, QString deviceId) {
        if (guard)
            guard->found(port, deviceId);
    };
    const std::optional<int> port = notifier->port();
    // Passing the notifier as owner ends the search with none once the notifier is destroyed; it
    // is known to be alive here because of the check above.
    co_return co_await findLocalRecovery(*clock, std::move(client), found, port, QString::fromLatin1(localNasHost),
                                         guard.data());
}

} // namespace

const Provider<LocalRecoveryFinder> localRecoveryFinderProvider{"localRecoveryFinder", [](Container &c) {
    LocalNasPortNotifier &notifier = c.read(localNasPortProvider);
    Clock &clock = c.read(clockProvider);
    const HttpClientPtr client = c.read(localNasHttpClientProvider);
    return std::make_unique<LocalRecoveryFinder>(
        [&notifier, &clock, client] { return findRememberedRecovery(&notifier, &clock, client); });
}};

const Provider<bool> isDesktopPlatformProvider{"isDesktopPlatform", [](Container &) { return std::make_unique<bool>(true); }};
const Provider<bool> isWebPlatformProvider{"isWebPlatform", [](Container &) { return std::make_unique<bool>(false); }};
const Provider<std::optional<QString>> servingOriginProvider{
    "servingOrigin", [](Container &) { return std::make_unique<std::optional<QString>>(); }};
// An empty client pointer makes every local probe above create and close its own client.
const Provider<HttpClientPtr> localNasHttpClientProvider{
    "localNasHttpClient", [](Container &) { return std::make_unique<HttpClientPtr>(); }};

} // namespace kestrova
