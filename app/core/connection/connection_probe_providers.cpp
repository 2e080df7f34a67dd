/*
 * Registers two container providers that read the clock: one builds an HTTP-client factory, the
 * other a probe that checks a URL for the NAS's identity and recovery through a given client.
 */
#include "core/connection/connection_probe_providers.h"

#include "platform/state/container.h"

namespace kestrova {

const Provider<ProbeClientFactory> probeClientFactoryProvider{"probeClientFactory", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    return std::make_unique<ProbeClientFactory>([&clock] { return HttpClient::create(clock); });
}};

const Provider<ConnectionCheckProbe> connectionCheckProbeProvider{"connectionCheckProbe", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    return std::make_unique<ConnectionCheckProbe>([&clock](QString url, QString deviceId, HttpClientPtr client) {
        return probeNasIdentityAndRecovery(clock, std::move(url), std::move(deviceId), std::move(client));
    });
}};

} // namespace kestrova
