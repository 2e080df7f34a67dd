#pragma once

#include "core/discovery/nas_probes.h"
#include "platform/state/provider.h"

#include <functional>

namespace kestrova {

// Makes the plain HTTP client that the connection manager's probes use.
using ProbeClientFactory = std::function<HttpClientPtr()>;
extern const Provider<ProbeClientFactory> probeClientFactoryProvider;

// The identity and recovery probe of one URL with the manager's probe client.
using ConnectionCheckProbe =
    std::function<QCoro::Task<NasIdentityProbeResult>(QString url, QString deviceId, HttpClientPtr client)>;
extern const Provider<ConnectionCheckProbe> connectionCheckProbeProvider;

} // namespace kestrova
