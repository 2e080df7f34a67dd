// The connection manager against real NASes on loopback: plain HTTP on the
// LAN addresses, HTTPS with a test CA's certificate for the custom domain and
// the tunnel. Checks are started on the virtual clock; the NASes answer in
// real time, so each check is awaited by pumping real events.

#include "core/connection/connection_manager.h"
#include "core/device/connectivity_changes.h"
#include "core/discovery/lan_sweep.h"
#include "nas/fake_discovery_nas.h"
#include "nas/test_certificate_authority.h"
#include "nas/trusted_test_ca.h"
#include "platform/state/container.h"
#include "support/qt_printers.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_task.h"
#include "support/wifi_connectivity.h"


#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const std::string deviceId = "nas-it-1";

FakeNasIdentity identity()
{
    FakeNasIdentity nas;
    nas.deviceId = deviceId;
    nas.name = "Loopback NAS";
    return nas;
}

class ManagerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        clock = &static_cast<VirtualClock &>(container.read(clockProvider));
        storage.installIn(container);
        reportWifi(container);
        container.override(clientLinkCheckProvider,
                           [](Container &) { return std::make_unique<ClientLinkCheck>([] { return ClientLink::wifi; }); });
        // No NAS of this computer takes part.
        container.override(localRecoveryFinderProvider, [](Container &) {
            return std::make_unique<LocalRecoveryFinder>(
                []() -> QCoro::Task<std::optional<LocalRecovery>> { co_return std::nullopt; });
        });
        // The sweep of rediscovery covers the loopback network only.
        container.override(lanSweepProvider, [](Container &c) {
            Clock &sweepClock = c.read(clockProvider);
            return std::make_unique<LanSweep>([&sweepClock](QList<int> extraPorts, std::optional<QString> stopAt) {
                return sweepLanForNas(
                    sweepClock, [] { return QStringList{QStringLiteral("127.0.0")}; }, nullptr, extraPorts, stopAt);
            });
        });
    }

    void TearDown() override { container.dispose(); }

    ConnectionManager &manager() { return container.read(connectionManagerProvider); }

    // Moves to the next periodic check and lets it run to its end.
    void runCheck(std::chrono::milliseconds after)
    {
        clock->advance(after);
        auto check = startTask(manager().probe()); // joins the check the timer started
        ASSERT_TRUE(waitUntil([&] { return check->done; }, 30s)) << "the check did not end";
    }

    void configure(ConnectionProfile profile)
    {
        auto outcome = startTask(manager().configure(std::move(profile)));
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }, 30s)) << "the first check did not end";
        ASSERT_FALSE(outcome->error);
    }

    ConnectionProfile profileFor(const FakeDiscoveryNas &lan)
    {
        ConnectionProfile profile;
        profile.deviceId = QString::fromStdString(deviceId);
        profile.deviceName = QStringLiteral("Loopback NAS");
        profile.lan.ips = {QString::fromStdString(lan.host())};
        profile.lan.port = lan.port();
        return profile;
    }

    TestCertificateAuthority ca;

    TrustedTestCa trust{ca}; // the test's clients trust this CA and nothing else
    TestSecureStorage storage;
    Container container;
    VirtualClock *clock = nullptr;

};

TEST_F(ManagerIntegrationTest, LanToCustomDomainAndBackThroughRediscovery)
{
    auto lan = std::make_unique<FakeDiscoveryNas>(NasListen::onSystemPort("127.0.0.2"), identity());
    const int lanPort = lan->port();
    auto domain = std::make_unique<FakeDiscoveryNas>(NasListen{}, identity(), ca.tls());

    auto &published = container.read(connectionStateProvider);
    std::vector<NasConnectionState> seen;
    QObject::connect(&published, &StateNotifierBase::changed, [&] { seen.push_back(published.value()); });

    ConnectionProfile profile = profileFor(*lan);
    profile.customDomain.domain = domain->authority();
    profile.customDomain.enabled = true;
    profile.customDomain.healthy = true;
    configure(profile);
    EXPECT_EQ(published.value().transport, ConnTransport::lan);
    EXPECT_EQ(published.value().url, lan->baseUrl());
    runCheck(5s); // unchanged: nothing published

    // The LAN NAS stops: the custom domain takes over on the second check.
    lan.reset();
    runCheck(5s);
    EXPECT_EQ(published.value().transport, ConnTransport::lan);
    runCheck(5s);
    EXPECT_EQ(published.value().transport, ConnTransport::customDomain);
    EXPECT_EQ(published.value().url, domain->baseUrl());
    EXPECT_GT(domain->discovery().hits(DiscoveryRoutes::healthPath), 0);

    // The NAS comes back on another LAN address and its domain goes away:
    // rediscovery finds it, and the third check in a row moves the route.
    lan = std::make_unique<FakeDiscoveryNas>(NasListen::onPort("127.0.0.3", lanPort), identity());
    domain.reset();
    runCheck(5s);
    ASSERT_TRUE(manager().profile());
    EXPECT_EQ(manager().profile()->lan.ips, (QStringList{QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2")}));
    EXPECT_EQ(published.value().transport, ConnTransport::customDomain);
    runCheck(5s);
    runCheck(5s);
    EXPECT_EQ(published.value().transport, ConnTransport::lan);
    EXPECT_EQ(published.value().url, lan->baseUrl());

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].transport, ConnTransport::lan);
    EXPECT_EQ(seen[1].transport, ConnTransport::customDomain);
    EXPECT_EQ(seen[2].url, QStringLiteral("http://127.0.0.3:%1").arg(lanPort));
}

TEST_F(ManagerIntegrationTest, TunnelOverHttpsTrustsOnlyTheTestCa)
{
    // Only the routes of the profile take part: no search of the loopback network.
    container.override(nasRediscoveryProvider, [](Container &) {
        return std::make_unique<NasRediscovery>([](QString, int, NasVerify, QStringList) -> QCoro::Task<std::optional<NasDevice>> {
            co_return std::nullopt;
        });
    });
    auto lan = std::make_unique<FakeDiscoveryNas>(NasListen::onSystemPort("127.0.0.2"), identity());
    FakeDiscoveryNas tunnel(NasListen{}, identity(), ca.tls());
    TestCertificateAuthority strangers;
    FakeDiscoveryNas impostor(NasListen{}, identity(), strangers.tls());

    ConnectionProfile profile = profileFor(*lan);
    profile.cloudflare.enabled = true;
    profile.cloudflare.url = impostor.baseUrl();
    configure(profile);
    ASSERT_EQ(manager().state().transport, ConnTransport::lan);

    lan.reset();
    runCheck(5s);
    runCheck(5s);
    // A certificate from another authority is no route.
    EXPECT_EQ(manager().state().url, QString());
    EXPECT_EQ(manager().state(), NasConnectionState{});
    EXPECT_EQ(impostor.discovery().hits(DiscoveryRoutes::healthPath), 0);

    profile.cloudflare.url = tunnel.baseUrl();
    configure(profile);
    EXPECT_EQ(manager().state().transport, ConnTransport::cloudflare);
    EXPECT_EQ(manager().state().url, tunnel.baseUrl());
    EXPECT_FALSE(manager().state().directFailed);
}

} // namespace
} // namespace kestrova
