/*
 * Resolves one working route to a NAS by trying routes in a fixed order, each awaited before the
 * next, and publishes that resolver as a provider bound to the NAS identity probe, the web flag
 * and the serving origin.
 */
#include "core/connection/endpoint_resolver.h"

#include "core/discovery/local_nas_probe.h"
#include "core/discovery/nas_probes.h"
#include "platform/state/container.h"

namespace kestrova {

// Reuses cloudflareUrl's checks, so an unsuitable tunnel URL gives none without any probe.
QCoro::Task<std::optional<ResolvedEndpoint>> resolveCloudflareEndpoint(ConnectionProfile profile, EndpointProbe probe)
{
    const std::optional<QString> url = cloudflareUrl(profile);
    if (!url)
        co_return std::nullopt;
    const bool answered = co_await probeAnswers(probe, *url);
    if (!answered)
        co_return std::nullopt;
    co_return ResolvedEndpoint{*url, ConnTransport::cloudflare};
}

// The first route that answers wins and later ones are never probed; the web build skips the LAN
// step. Without a dial function the chain ends with none after the tunnel, and the dial's result
// is passed back unchanged, without a probe here.
QCoro::Task<std::optional<ResolvedEndpoint>> resolveEndpoint(ConnectionProfile profile, EndpointProbe probe, bool isWeb,
                                                             P2pDialFn dial, std::optional<QString> servingOrigin)
{
    if (servingOrigin) {
        const bool answered = co_await probeAnswers(probe, *servingOrigin);
        if (answered)
            co_return ResolvedEndpoint{*servingOrigin, ConnTransport::origin};
    }
    if (!isWeb) {
        const std::optional<QString> url = co_await firstSuccessfulUrl(lanUrls(profile), probe);
        if (url)
            co_return ResolvedEndpoint{*url, ConnTransport::lan};
    }
    if (const std::optional<QString> url = customDomainUrl(profile)) {
        const bool answered = co_await probeAnswers(probe, *url);
        if (answered)
            co_return ResolvedEndpoint{*url, ConnTransport::customDomain};
    }
    std::optional<ResolvedEndpoint> tunnel = co_await resolveCloudflareEndpoint(profile, probe);
    if (tunnel)
        co_return tunnel;
    if (!dial)
        co_return std::nullopt;
    std::optional<ResolvedEndpoint> dialled = co_await dial();
    co_return dialled;
}

const Provider<EndpointResolveFn> endpointResolveFnProvider{"endpointResolveFn", [](Container &c) {
    NasIdentityProbe identity = c.read(nasIdentityProbeProvider);
    const bool isWeb = c.read(isWebPlatformProvider);
    const std::optional<QString> origin = c.read(servingOriginProvider);
    return std::make_unique<EndpointResolveFn>([identity, isWeb, origin](ConnectionProfile profile, P2pDialFn dial) {
        // Each URL is checked by the identity probe together with the profile's device id; the web
        // flag and origin were read once when the provider was built and are captured by value.
        EndpointProbe probe = [identity, deviceId = profile.deviceId](QString url) { return identity(url, deviceId); };
        return resolveEndpoint(std::move(profile), std::move(probe), isWeb, std::move(dial), origin);
    });
}};

} // namespace kestrova
