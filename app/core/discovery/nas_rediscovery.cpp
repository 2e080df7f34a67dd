/*
 * Finds a known NAS again by trying its means in turn: multicast scan, then a knock on known
 * addresses, then a LAN sweep. Each stage's candidates go through firstAccepted, and the search
 * stops at the first one that has the wanted id and passes the caller's check. The provider builds
 * the means once from the container and returns a function bound to them.
 */
#include "core/discovery/nas_rediscovery.h"

#include "platform/state/container.h"

namespace kestrova {
namespace {

// The first device with the id that `verify` accepts, tried one after another.
QCoro::Task<std::optional<NasDevice>> firstAccepted(QList<NasDevice> devices, QString deviceId, NasVerify verify)
{
    for (const NasDevice &device : devices) {
        if (device.id != deviceId)
            continue;
        // Candidates are checked one after another, so a slow check delays every later one; the
        // first acceptance ends the loop.
        const bool accepted = co_await verify(device);
        if (accepted)
            co_return device;
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<NasDevice>> rediscoverNas(RediscoveryMeans means, QString deviceId, int rememberedPort,
                                                    NasVerify verify, QStringList knownAddresses)
{
    const QList<NasDevice> announced = co_await means.scan();
    std::optional<NasDevice> found = co_await firstAccepted(announced, deviceId, verify);
    if (found) {
        found->name.clear(); // callers keep the name they know
        co_return found;
    }

    const ClientLink link = means.linkCheck();
    // Any other link result ends the search after multicast, with no knock or sweep.
    if (link != ClientLink::wifi && link != ClientLink::ethernet)
        co_return std::nullopt;

    const QList<NasDevice> knocked = co_await means.knock(knownAddresses, deviceId);
    found = co_await firstAccepted(knocked, deviceId, verify);
    if (found)
        co_return found;

    // The sweep gets the remembered port as its one extra port.
    const QList<int> extraPorts{rememberedPort};
    const QList<NasDevice> swept = co_await means.sweep(extraPorts, deviceId);
    found = co_await firstAccepted(swept, deviceId, verify);
    co_return found;
}

const Provider<NasRediscovery> nasRediscoveryProvider{"nasRediscovery", [](Container &c) {
    RediscoveryMeans means{c.read(mdnsScanProvider), c.read(clientLinkCheckProvider), c.read(knownHostKnockProvider),
                           c.read(lanSweepProvider)};
    return std::make_unique<NasRediscovery>(
        [means](QString deviceId, int rememberedPort, NasVerify verify, QStringList knownAddresses) {
            return rediscoverNas(means, deviceId, rememberedPort, verify, knownAddresses);
        });
}};

} // namespace kestrova
