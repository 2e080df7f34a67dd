#pragma once

#include "core/connection/endpoint_race.h"

#include "platform/state/provider.h"

#include <functional>

namespace kestrova {

// Dials a direct session and gives its loopback endpoint, or none.
using P2pDialFn = std::function<QCoro::Task<std::optional<ResolvedEndpoint>>()>;

// The tunnel as an endpoint when the profile offers one and it answers.
QCoro::Task<std::optional<ResolvedEndpoint>> resolveCloudflareEndpoint(ConnectionProfile profile, EndpointProbe probe);

// Routes one after another: the serving origin, the LAN (all addresses at
// once), the custom domain, the tunnel, and a direct dial as the last resort.
QCoro::Task<std::optional<ResolvedEndpoint>> resolveEndpoint(ConnectionProfile profile, EndpointProbe probe, bool isWeb,
                                                             P2pDialFn dial, std::optional<QString> servingOrigin);

// The resolver as the NAS data plane uses it: the NAS identity probe against
// the profile's device id, and this build's web flag and serving origin.
using EndpointResolveFn =
    std::function<QCoro::Task<std::optional<ResolvedEndpoint>>(ConnectionProfile profile, P2pDialFn p2pDial)>;
extern const Provider<EndpointResolveFn> endpointResolveFnProvider;

} // namespace kestrova
