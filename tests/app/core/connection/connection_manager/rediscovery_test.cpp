/*
 * Exercises how the connection manager searches for a NAS that stopped answering, and how it
 * follows the addresses and remote-access details the NAS reports about itself. Each test drives a
 * ManagerHarness on a virtual clock. Probes are scripted to answer or refuse, and the harness is
 * started, configured with a profile and advanced in time so that scheduled checks, searches and
 * profile fetches run. Results are read back from the recorded search times, the published state,
 * the stored cache and the registry.
 */
#include "manager_harness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

// Converts each timestamp to whole seconds after start, truncating, so schedules can be compared
// as plain integer lists.
std::vector<qint64> secondsSince(Timestamp start, const std::vector<Timestamp> &times)
{
    std::vector<qint64> seconds;
    for (const Timestamp &time : times)
        seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(time - start).count());
    return seconds;
}

// Builds an online discovery result with the id "nas-1", the same id the tests' profiles carry, so
// it counts as the configured device unless the id is overwritten.
NasDevice found(QString ip, int port, QString name = {})
{
    NasDevice device;
    device.id = QStringLiteral("nas-1");
    device.name = std::move(name);
    device.ip = std::move(ip);
    device.port = port;
    device.online = true;
    return device;
}

TEST(RediscoveryTest, BacksOffUnderContinuedFailure)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.start();
    const Timestamp start = h.clock->now();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(3100s);
    // The gaps are 30, 60, 300, 900, 900 and 900 s: the wait grows and then stays at 900 s, so no
    // further search falls inside the 3100 s.
    EXPECT_EQ(secondsSince(start, h.rediscoveries), (std::vector<qint64>{0, 30, 90, 390, 1290, 2190, 3090}));
}

TEST(RediscoveryTest, DoesNotRunOrMoveItsScheduleWhileOffline)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.start();
    h.container.read(deviceOnlineProvider).set(false);
    const Timestamp start = h.clock->now();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(60s);
    // The searches due at 0 and 30 s do not run while the device is offline.
    EXPECT_TRUE(h.rediscoveries.empty());
    h.container.read(deviceOnlineProvider).set(true);
    h.advance(35s);
    // The first search runs 5 s after going online and the next one 30 s later, which is the
    // schedule's first gap, so the offline minute used up no step of the back-off.
    EXPECT_EQ(secondsSince(start, h.rediscoveries), (std::vector<qint64>{65, 95}));
}

TEST(RediscoveryTest, FoundAddressGoesFirstAndTheProfileIsKept)
{
    ManagerHarness h;
    const QString moved = QStringLiteral("http://10.0.0.9:7071");
    h.probe->refuse(lanA);
    h.probe->answer(moved);
    h.rediscovered = found(QStringLiteral("10.0.0.9"), 7071);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    EXPECT_EQ(h.state().url, moved);
    ASSERT_TRUE(h.manager().profile());
    const ConnectionProfile &profile = *h.manager().profile();
    // The found address is put before the known one instead of replacing it, and the found port
    // replaces the old port.
    EXPECT_EQ(profile.lan.ips, (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(profile.lan.port, 7071);
    EXPECT_TRUE(profile.lan.healthy);
    EXPECT_EQ(profile.deviceName, QStringLiteral("Home NAS")); // an empty found name keeps the known one
    // The updated profile is remembered once and cached as the same JSON the manager holds.
    ASSERT_EQ(h.registry->remembered.size(), 1u);
    EXPECT_EQ(h.registry->remembered[0].toCompactJson(), profile.toCompactJson());
    EXPECT_EQ(h.stored(QStringLiteral("cached_connection_profile")), profile.toCompactJson());

    // The schedule starts over: the next failure searches again at once.
    h.probe->refuse(moved);
    h.advance(10s);
    // Measured from the first search, the second one comes 5 s later at the first failing check,
    // with no back-off carried over.
    EXPECT_EQ(secondsSince(h.rediscoveries[0], h.rediscoveries), (std::vector<qint64>{0, 5}));
}

TEST(RediscoveryTest, AnotherDeviceOrOneThatDoesNotAnswerChangesNothing)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    // A discovery result with another id must not be adopted, even though it reports an address.
    auto other = found(QStringLiteral("10.0.0.9"), 7070);
    other.id = QStringLiteral("nas-other");
    h.rediscovered = other;
    h.start();
    const auto profile = nasProfile({QStringLiteral("10.0.0.2")});
    h.configure(profile);
    // The state stays the default offline state, because the other device was not adopted.
    EXPECT_EQ(h.state(), NasConnectionState{});
    h.rediscovered = found(QStringLiteral("10.0.0.9"), 7070); // found, but its probe is refused
    h.advance(30s);
    // Searches run at 0 and 30 s, matching the back-off's first gap.
    EXPECT_EQ(h.rediscoveries.size(), 2u);
    // Neither search changed the profile or remembered anything.
    EXPECT_EQ(h.manager().profile()->toCompactJson(), profile.toCompactJson());
    EXPECT_TRUE(h.registry->remembered.empty());
}

// One row of the link table: the client link the harness reports, and whether the address the NAS
// reports is expected to be probed.
struct LanHintCase {
    const char *name;
    ClientLink link;
    bool probed;
};

TEST(LanHintsTest, AddressesTheNasReportsAreProbedOnlyFromALocalLink)
{
    for (const LanHintCase &c : {LanHintCase{"Wi-Fi", ClientLink::wifi, true},
                                 LanHintCase{"Ethernet", ClientLink::ethernet, true},
                                 LanHintCase{"another link", ClientLink::other, false}}) {
        SCOPED_TRACE(c.name);
        ManagerHarness h;
        h.link = c.link;
        h.probe->refuse(lanA);
        h.probe->answer(lanB);
        h.probe->answer(tunnelUrl);
        const auto profile = nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl);
        auto reported = profile.copyWithLanIps({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}, 7070);
        h.nasOwnProfile = reported;
        h.start();
        h.configure(profile);
        // lanA refuses, so the tunnel wins the first race. The hint is probed only afterwards, so
        // the route does not change yet.
        EXPECT_EQ(h.state().transport, ConnTransport::cloudflare);
        EXPECT_EQ(h.profileFetches, 1);
        EXPECT_EQ(h.probe->count(lanA), 1); // only the race; the profile already tries it first
        EXPECT_EQ(h.probe->count(lanB), c.probed ? 1 : 0);
        // On other links the hint is never probed and the profile keeps its single address.
        if (!c.probed) {
            EXPECT_EQ(h.manager().profile()->lan.ips, QStringList{QStringLiteral("10.0.0.2")});
            continue;
        }
        // A hint that answered is put before the known address, and the profile is remembered.
        EXPECT_EQ(h.manager().profile()->lan.ips, (QStringList{QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2")}));
        EXPECT_EQ(h.registry->remembered.size(), 1u);
        // The next checks race the hinted address and move to it on the third.
        h.advance(15s);
        EXPECT_EQ(h.state().transport, ConnTransport::lan);
        EXPECT_EQ(h.state().url, lanB);
    }
}

TEST(LanHintsTest, RemoteAccessChangesAreFollowed)
{
    ManagerHarness h;
    // A link of other keeps LAN hints out of play, so only remote-access changes matter here.
    h.link = ClientLink::other;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    const auto profile = nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl);
    auto healthier = profile;
    healthier.cloudflare.healthy = true;
    healthier.cloudflare.portNote = QStringLiteral("7070 forwarded");
    h.nasOwnProfile = healthier;
    h.start();
    h.configure(profile);
    // Only health and notes changed: the stored profile is rewritten, no new route set.
    EXPECT_TRUE(h.manager().profile()->cloudflare.healthy);
    EXPECT_EQ(h.stored(QStringLiteral("cached_connection_profile")), h.manager().profile()->toCompactJson());
    EXPECT_EQ(h.registry->remembered.size(), 1u);
    // The tunnel was probed only by the first race; the health-only change started no new race.
    EXPECT_EQ(h.probe->count(tunnelUrl), 1);

    const QString newTunnel = QStringLiteral("https://moved.tunnel.example");
    auto moved = healthier;
    moved.cloudflare.url = newTunnel;
    h.nasOwnProfile = moved;
    h.probe->answer(newTunnel);
    h.advance(10s); // the LAN-hint back-off is 10 s after a run that changed no address
    // A changed tunnel URL is a new route: the profile takes it, the state moves to it, and the
    // profile is remembered again.
    EXPECT_EQ(h.manager().profile()->cloudflare.url, newTunnel);
    EXPECT_EQ(h.state().url, newTunnel);
    EXPECT_EQ(h.registry->remembered.size(), 2u);
}

TEST(LanHintsTest, FailedFetchesBackOff)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    // Advances by the given step and returns the running count of fetches of the NAS's own
    // profile. Steps add up, as the trailing comments show.
    const auto fetchesAt = [&](std::chrono::seconds at) {
        h.advance(at);
        return h.profileFetches;
    };
    // The first fetch happens during configure. Later ones come 10, 30 and 120 s apart, and the
    // next one within the following 600 s.
    EXPECT_EQ(h.profileFetches, 1);
    EXPECT_EQ(fetchesAt(10s), 2);  // 10 s
    EXPECT_EQ(fetchesAt(25s), 2);  // 35 s
    EXPECT_EQ(fetchesAt(5s), 3);   // 40 s
    EXPECT_EQ(fetchesAt(115s), 3); // 155 s
    EXPECT_EQ(fetchesAt(5s), 4);   // 160 s
    EXPECT_EQ(fetchesAt(600s), 5); // 760 s
}

} // namespace
} // namespace kestrova
