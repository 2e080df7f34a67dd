/*
 * Replaces discovery's network-facing providers with fixed sample data when the demo environment
 * variable is "list" or "connect". applyDiscoveryDemo overrides the auth controller, the mDNS
 * scan, the local probe, the link check, the cached profile and the claim-info fetch, so it must
 * run while the container is set up. openDiscoveryDemo, for "connect" only, then selects a further
 * unclaimed NAS and routes to its connect screen.
 */
#include "wiring/discovery_demo.h"

#include "core/device/client_link.h"
#include "core/discovery/lan_sweep.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/mdns_scanner.h"
#include "core/router/app_router.h"
#include "features/auth/auth_controller.h"
#include "features/discovery/discovery_controller.h"
#include "features/discovery/local_claim_info_poller.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

QString demoMode()
{
    return qEnvironmentVariable("KESTROVA_DEMO_DISCOVERY");
}

NasDevice demoNas(const char *id, const char *name, const char *ip, NasPlatform platform, bool claimed)
{
    NasDevice device;
    device.id = QString::fromLatin1(id);
    device.name = QString::fromLatin1(name);
    device.ip = QString::fromLatin1(ip);
    // Every sample answers on the same port and starts online; callers change fields afterwards
    // where a sample differs.
    device.port = 7070;
    device.platform = platform;
    device.claimed = claimed;
    device.online = true;
    return device;
}

QList<NasDevice> demoAnnounced()
{
    NasDevice office = demoNas("3f9c2b1e-8d4a-4e6f-9b21-7c5d0a1e2f30", "Office NAS", "192.168.1.20",
                               NasPlatform::desktop, true);
    office.claimedBy = QStringLiteral("Ada Lovelace");
    office.claimedAt = Timestamp::fromSecondsSinceEpoch(1'772'668'800);
    NasDevice garage = demoNas("5e6f7a8b-9c0d-4e1f-a2b3-c4d5e6f7a8b9", "Garage Pi", "192.168.1.31", NasPlatform::pi,
                               false);
    garage.online = false;
    // Two announced devices: one claimed and online with a claimer and claim time set, one
    // unclaimed and marked offline; with the local probe's device the list shows three.
    return {office, garage};
}

} // namespace

void applyDiscoveryDemo(Container &container)
{
    const QString mode = demoMode();
    // When the variable is unset or has any other value, the container is left untouched.
    if (mode != QLatin1String("list") && mode != QLatin1String("connect"))
        return;
    container.override(authControllerProvider, [](Container &) {
        // A cloud-only, phone-verified sign-in: signed in to the cloud but holding no NAS session.
        return std::make_unique<AuthController>(AuthState{.status = AuthStatus::firebaseOnly,
                                                          .phoneVerified = true,
                                                          .email = QStringLiteral("demo@kestrova.test")});
    });
    container.overrideWithValue(mdnsScanProvider, MdnsScan([]() -> QCoro::Task<QList<NasDevice>> {
                                    co_return demoAnnounced();
                                }));
    container.overrideWithValue(localNasProbeProvider, LocalNasProbe([]() -> QCoro::Task<std::optional<NasDevice>> {
                                    co_return demoNas("a41d7e02-5c3b-4f8e-8a90-1b2c3d4e5f61", "This computer",
                                                      "127.0.0.1", NasPlatform::desktop, false);
                                }));
    container.overrideWithValue(clientLinkCheckProvider, ClientLinkCheck([] { return ClientLink::other; }));
    // Both lookups come back empty, so discovery has no stored connection or claim details to
    // show.
    container.overrideWithValue(discoveryCachedProfileProvider,
                                CachedProfileLoader([]() -> QCoro::Task<std::optional<ConnectionProfile>> {
                                    co_return std::nullopt;
                                }));
    container.overrideWithValue(localClaimInfoFetcherProvider,
                                LocalClaimInfoFetch([]() -> QCoro::Task<std::optional<LocalClaimInfo>> {
                                    co_return std::nullopt;
                                }));
}

void openDiscoveryDemo(Container &container)
{
    if (demoMode() != QLatin1String("connect"))
        return;
    // This NAS is not among the scanned ones; it is selected before navigating so the connect
    // screen finds a selected device when it opens.
    container.read(discoveryControllerProvider)
        .select(demoNas("b7c8d9e0-1f2a-4b3c-9d4e-5f6a7b8c9d0e", "Den NAS", "192.168.1.42", NasPlatform::desktop, false));
    container.read(routerProvider).go(QStringLiteral("/discovery/connect"));
}

} // namespace kestrova
