/*
 * Tests the LAN sweep that probes hosts under a network prefix for NAS discovery endpoints, plus
 * the helpers that pick private IPv4 prefixes and knock known hosts. The fixture starts fake NASes
 * on loopback addresses with chosen identities, replies and delays, and runs a real sweep against
 * them under the system clock. The checks cover which answers count as a NAS, duplicates, silent
 * hosts, the order of results, early stops on a wanted id, and inert providers in the test
 * environment.
 */
#include "core/discovery/lan_sweep.h"

#include "nas/fake_discovery_nases.h"
#include "platform/state/container.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>


namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::DiscoveryReply;
using testing::DiscoveryRoutes;
using testing::FakeDiscoveryNas;
using testing::FakeNasIdentity;
using testing::NasListen;

// Gives each fake NAS a display name built from its id, so tests can check the name field.
FakeNasIdentity nasIdentity(std::string id, std::string status = "active")
{
    FakeNasIdentity identity = FakeNasIdentity::withId(std::move(id), std::move(status));
    identity.name = "NAS " + identity.deviceId;
    return identity;
}

// Formats each device as id@ip:port, so one list comparison checks both membership and order.
QStringList ids(const QList<NasDevice> &devices)
{
    QStringList list;
    for (const NasDevice &device : devices)
        list.append(device.id + u'@' + device.ip + u':' + QString::number(device.port));
    return list;
}

class LanSweepTest : public ::testing::Test {
protected:
    FakeDiscoveryNas &nasAt(const std::string &host, int port, FakeNasIdentity identity)
    {
        return _nases.add(NasListen::onPort(host, port), std::move(identity));
    }
    QList<NasDevice> sweep(const QString &prefix, QList<int> extraPorts = {}, std::optional<QString> stopAt = {})
    {
        // The address lister returns the prefix given, so the sweep covers just that one prefix.
        return testing::runTask(sweepLanForNas(clock, [prefix] { return QStringList{prefix}; }, nullptr, extraPorts,
                                               stopAt));
    }

    SystemClock clock;

private:
    testing::FakeDiscoveryNases _nases;
};

TEST_F(LanSweepTest, FindsExactlyTheNasesThatAnswer)
{
    FakeNasIdentity claimed = nasIdentity("nas-a");
    claimed.claimedBy = "ada@example.com";
    claimed.lanIp = "192.168.1.10";
    nasAt("127.0.52.10", 7070, claimed);
    FakeNasIdentity pi = nasIdentity("nas-b", "unclaimed");
    pi.platformType = "RaspberryPi5";
    auto &unclaimed = nasAt("127.0.52.20", 7070, pi);
    nasAt("127.0.52.30", 7073, nasIdentity("nas-c"));
    // Something else on the NAS port: an error status, and a body that is not JSON.
    nasAt("127.0.52.40", 7070, nasIdentity("x")).discovery().setReply(DiscoveryRoutes::deviceInfoPath,
                                                                       DiscoveryReply{404, "{}"});
    nasAt("127.0.52.41", 7070, nasIdentity("y")).discovery().setReply(DiscoveryRoutes::deviceInfoPath,
                                                                       DiscoveryReply{200, "hello", "text/plain"});
    // One NAS seen at two addresses.
    nasAt("127.0.52.50", 7070, nasIdentity("nas-d"));
    // The same id at two addresses is reported once, at the second address.
    nasAt("127.0.52.51", 7070, nasIdentity("nas-d"));
    // A host that never answers, on 7070 and on 7071.
    auto &silent = nasAt("127.0.52.60", 7070, nasIdentity("nas-silent"));
    // A 30-second delay makes this host time out during the sweep.
    silent.discovery().setDelayAll(30s);
    auto &silentSecond = nasAt("127.0.52.60", 7071, nasIdentity("nas-silent"));

    const QList<NasDevice> devices = sweep("127.0.52");
    // NASes on the default port come first and the one on 7073 last, because other ports are tried
    // in a later pass.
    EXPECT_EQ(ids(devices), (QStringList{"nas-a@127.0.52.10:7070", "nas-b@127.0.52.20:7070",
                                         "nas-d@127.0.52.51:7070", "nas-c@127.0.52.30:7073"}));
    ASSERT_EQ(devices.size(), 4);
    EXPECT_TRUE(devices[0].claimed);
    EXPECT_EQ(devices[0].claimedBy, "ada@example.com");
    EXPECT_EQ(devices[0].lanIp, "192.168.1.10");
    EXPECT_EQ(devices[1].platform, NasPlatform::pi);
    EXPECT_FALSE(devices[1].claimed);
    EXPECT_EQ(devices[1].name, "NAS nas-b");
    // Claim data is asked of claimed NASes only; a silent host is not asked again.
    EXPECT_EQ(unclaimed.discovery().hits(DiscoveryRoutes::claimInfoPath), 0);
    EXPECT_EQ(silentSecond.discovery().hits(DiscoveryRoutes::deviceInfoPath), 0);
}

TEST_F(LanSweepTest, ExtraPortsAndTheStopAtIdEndTheSweepEarly)
{
    nasAt("127.0.55.40", 7074, nasIdentity("nas-x"));
    nasAt("127.0.55.200", 7070, nasIdentity("nas-y"));

    // 7070 and 7074 for 32 hosts per batch: the second batch finds nas-x and ends the sweep.
    EXPECT_EQ(ids(sweep("127.0.55", {7074}, QStringLiteral("nas-x"))), QStringList{"nas-x@127.0.55.40:7074"});
    // Without them, nas-x is found in the second pass because its host refused on 7070.
    EXPECT_EQ(ids(sweep("127.0.55")), (QStringList{"nas-y@127.0.55.200:7070", "nas-x@127.0.55.40:7074"}));
}

TEST_F(LanSweepTest, NoPrefixesNoSweep)
{
    // Shared-range and link-local addresses give no private prefix, so nothing is swept.
    EXPECT_TRUE(testing::runTask(sweepLanForNas(clock, [] {
                    return localLanPrefixes([] { return QStringList{"100.64.1.2", "169.254.3.4"}; });
                })).isEmpty());
    // A lister that throws gives an empty result instead of an exception.
    EXPECT_TRUE(testing::runTask(sweepLanForNas(clock, []() -> QStringList {
                    throw std::runtime_error("no interfaces");
                })).isEmpty());
}

TEST(LanPrefixes, OnePerPrivateNetworkInFirstSeenOrder)
{
    const QStringList addresses{"192.168.1.20", "8.8.8.8", "10.0.0.5", "192.168.1.21", "100.64.1.1", "169.254.3.4"};
    // One three-octet prefix per private network, in first-seen order; repeats and non-private
    // addresses are dropped.
    EXPECT_EQ(localLanPrefixes([&] { return addresses; }), (QStringList{"192.168.1", "10.0.0"}));
}

TEST(PrivateIPv4, Ranges)
{
    // The cases test each range's edges (the 172 block holds only from 16 to 31) and reject short,
    // extra-octet, signed, empty and letter-bearing text.
    const QList<std::pair<QString, bool>> cases = {
        {"10.1.2.3", true},      {"10.1.2", false},       {"172.15.0.1", false}, {"172.16.0.1", true},
        {"172.31.255.1", true},  {"172.32.0.1", false},   {"192.168.0.9", true}, {"192.169.0.9", false},
        {"100.64.1.1", false},   {"169.254.1.1", false},  {"8.8.8.8", false},    {"10.1.x.y", true},
        {"+10.1.2.3", false},    {"10.1.2.3.4", false},   {"", false},           {"1O.1.2.3", false},
    };
    for (const auto &[text, isPrivate] : cases)
        EXPECT_EQ(isPrivateIPv4(text), isPrivate) << text.toStdString();
}

TEST_F(LanSweepTest, KnockReturnsOnlyTheWantedDevice)
{
    nasAt("127.0.56.1", 7070, nasIdentity("nas-other"));
    nasAt("127.0.56.2", 7073, nasIdentity("nas-wanted"));
    // The other NAS and the empty third host are skipped; only the wanted id is returned, on its
    // own port.
    const QList<NasDevice> found = testing::runTask(
        knockKnownHosts(clock, {"127.0.56.1", "127.0.56.2", "127.0.56.3"}, QStringLiteral("nas-wanted")));
    EXPECT_EQ(ids(found), QStringList{"nas-wanted@127.0.56.2:7073"});
    EXPECT_TRUE(testing::runTask(knockKnownHosts(clock, {"127.0.56.1"}, QStringLiteral("nas-wanted"))).isEmpty());
    // An empty host list gives an empty result.
    EXPECT_TRUE(testing::runTask(knockKnownHosts(clock, {}, QStringLiteral("nas-wanted"))).isEmpty());
}

TEST(LanSweepProviders, AreInertUnderTheTestEnvironment)
{
    Container container;
    // The sweep and knock providers return nothing in the test environment, even for a loopback
    // host.
    EXPECT_TRUE(testing::runTask(container.read(lanSweepProvider)({}, std::nullopt)).isEmpty());
    EXPECT_TRUE(testing::runTask(container.read(knownHostKnockProvider)({"127.0.0.1"}, "x")).isEmpty());
}

} // namespace
} // namespace kestrova
