// kestrova-discovery-scan: runs one scan of the discovery controller with the
// real mDNS scanner (the mDNS group on every suitable interface) and prints
// each NAS listed as a JSON line. The NAS on this computer (whose remembered
// port lives in the credential store), the cached profile and the LAN sweep
// stay out. Tests run it inside a network namespace of their own.
#include "core/device/client_link.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/mdns_scanner.h"
#include "features/discovery/discovery_controller.h"
#include "platform/async/detach.h"
#include "platform/json/json.h"
#include "platform/state/container.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoroTask>

#include <iostream>

namespace {

kestrova::Json listedJson(const kestrova::NasDevice &device)
{
    using kestrova::json::utf8;
    return {{"id", utf8(device.id)},
            {"name", utf8(device.name)},
            {"ip", utf8(device.ip)},
            {"port", device.port},
            {"platform", device.platform == kestrova::NasPlatform::pi ? "pi" : "desktop"},
            {"claimed", device.claimed},
            {"online", device.online}};
}

QCoro::Task<> discoverAndPrint(kestrova::Container &container)
{
    using namespace kestrova;
    try {
        DiscoveryController &discovery = container.read(discoveryControllerProvider);
        co_await discovery.scan();
        for (const NasDevice &device : discovery.state().devices)
            std::cout << json::compactUtf8(listedJson(device)) << std::endl;
        QCoreApplication::exit(0);
    } catch (const std::exception &error) {
        std::cerr << "kestrova-discovery-scan: " << error.what() << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrova;
    QCoreApplication app(argc, argv);
    Container container;
    // The real scanner, also under the automated-test environment.
    container.overrideWithValue(mdnsScanProvider, MdnsScan([&container] {
                                    return container.read(mdnsScannerProvider).scan();
                                }));
    container.overrideWithValue(localNasProbeProvider, LocalNasProbe([]() -> QCoro::Task<std::optional<NasDevice>> {
                                    co_return std::nullopt;
                                }));
    container.overrideWithValue(clientLinkCheckProvider, ClientLinkCheck([] { return ClientLink::other; }));
    container.overrideWithValue(discoveryCachedProfileProvider,
                                CachedProfileLoader([]() -> QCoro::Task<std::optional<ConnectionProfile>> {
                                    co_return std::nullopt;
                                }));
    QTimer::singleShot(0, &app, [&container] { detach(discoverAndPrint(container), nullptr, "discovery"); });
    return app.exec();
}
