/*
 * Tests `rediscoverNas`, which looks for a NAS by id through four injected means tried in a set
 * order: a multicast scan, a check of the client's link, a knock on known hosts, and a sweep of
 * the LAN. It returns the first candidate with the wanted id that the verify callback accepts.
 * `ScriptedMeans` answers each means with a fixed list and logs every call in order. `Verifier`
 * accepts chosen IPs and logs each candidate it is shown. `rediscover` wires both together for id
 * "nas-1" and port 7073. The last test runs the real knock, sweep and identity probe against fake
 * NAS servers on loopback addresses.
 */
#include "core/discovery/nas_rediscovery.h"

#include "nas/fake_discovery_nas.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::FakeDiscoveryNas;
using testing::FakeNasIdentity;
using testing::NasListen;

// Wraps a ready list in a task, so a scripted means returns the same coroutine type as a real one
// but completes at once.
QCoro::Task<QList<NasDevice>> listOf(QList<NasDevice> devices)
{
    co_return devices;
}

// The default port 7070 and name "Office NAS" differ from what rediscovery may report, so tests
// can see which fields survive; the first test expects a multicast find to lose its name.
NasDevice device(const QString &id, const QString &ip, int port = 7070, const QString &name = "Office NAS")
{
    NasDevice d;
    d.id = id;
    d.name = name;
    d.ip = ip;
    d.port = port;
    d.online = true;
    return d;
}

// Means that answer with fixed lists and record what was asked.
struct ScriptedMeans {
    QList<NasDevice> announced;
    ClientLink link = ClientLink::ethernet;
    QList<NasDevice> knocked;
    QList<NasDevice> swept;
    QStringList calls;

    // The four lambdas go in the order scan, link, knock, sweep. Each appends to `calls` before
    // answering, so a test can assert both which means ran and in what order.
    RediscoveryMeans means()
    {
        return {[this] {
                    calls.append("scan");
                    return listOf(announced);
                },
                [this] {
                    calls.append("link");
                    return link;
                },
                [this](QStringList hosts, QString id) {
                    calls.append("knock " + hosts.join(',') + " " + id);
                    return listOf(knocked);
                },
                [this](QList<int> ports, std::optional<QString> stopAt) {
                    // Only the first port is logged, and "-" stands for no stop id. For example,
                    // ports {7073} with stopAt "nas-1" logs "sweep 7073 nas-1"; `value(0)` gives 0
                    // on an empty list.
                    calls.append(QStringLiteral("sweep %1 %2").arg(ports.value(0)).arg(stopAt.value_or("-")));
                    return listOf(swept);
                }};
    }
};

// Accepts the candidates at the given addresses and records every candidate.
struct Verifier {
    QStringList accepted;
    QStringList asked;

    // Wraps a plain bool in a task so the verifier has the coroutine shape `NasVerify` expects.
    static QCoro::Task<bool> answer(bool accept) { co_return accept; }
    NasVerify verify()
    {
        // The IP is recorded before the answer is chosen, so `asked` lists rejected candidates
        // too, in the order rediscovery offered them.
        return [this](NasDevice candidate) {
            asked.append(candidate.ip);
            return answer(accepted.contains(candidate.ip));
        };
    }
};

std::optional<NasDevice> rediscover(ScriptedMeans &means, Verifier &verifier, QStringList known = {"10.0.0.5"})
{
    return testing::runTask(rediscoverNas(means.means(), "nas-1", 7073, verifier.verify(), known));
}

TEST(NasRediscovery, AMulticastFindComesBackWithoutItsName)
{
    ScriptedMeans means;
    means.announced = {device("nas-2", "10.0.0.8"), device("nas-1", "10.0.0.9")};
    Verifier verifier{{"10.0.0.8", "10.0.0.9"}};
    const auto found = rediscover(means, verifier);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ip, "10.0.0.9");
    EXPECT_EQ(found->name, "");
    EXPECT_EQ(verifier.asked, QStringList{"10.0.0.9"}); // another NAS is never a candidate
    // A verified multicast find ends the search before the link is even checked.
    EXPECT_EQ(means.calls, QStringList{"scan"});
}

TEST(NasRediscovery, OnlyWifiOrEthernetGoOnPastMulticast)
{
    // For any link other than wifi or ethernet, the knock and sweep are never called, even though
    // `knocked` holds a device the verifier would accept.
    for (ClientLink link : {ClientLink::other, ClientLink::none}) {
        ScriptedMeans means;
        means.link = link;
        means.knocked = {device("nas-1", "10.0.0.5")};
        Verifier verifier{{"10.0.0.5"}};
        EXPECT_FALSE(rediscover(means, verifier));
        EXPECT_EQ(means.calls, (QStringList{"scan", "link"}));
    }
}

TEST(NasRediscovery, ARejectedKnockLeadsOnToTheSweep)
{
    ScriptedMeans means;
    means.link = ClientLink::wifi;
    means.announced = {device("nas-1", "10.0.0.4")}; // rejected
    // The "nas-9" entry is skipped by id without being verified. The "nas-1" entry at .5 is
    // verified and rejected, so .5 appears only once in `asked`.
    means.knocked = {device("nas-9", "10.0.0.5"), device("nas-1", "10.0.0.5", 7073)};
    means.swept = {device("nas-1", "10.0.0.44", 7073, "Attic")};
    Verifier verifier{{"10.0.0.44"}};
    const auto found = rediscover(means, verifier);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ip, "10.0.0.44");
    EXPECT_EQ(found->name, "Attic"); // the name from its device info
    EXPECT_EQ(verifier.asked, (QStringList{"10.0.0.4", "10.0.0.5", "10.0.0.44"}));
    // The sweep is given the rediscovery port 7073 first and stops at the wanted id.
    EXPECT_EQ(means.calls, (QStringList{"scan", "link", "knock 10.0.0.5 nas-1", "sweep 7073 nas-1"}));
}

TEST(NasRediscovery, FailsOnlyWhenVerifyFails)
{
    ScriptedMeans means;
    means.announced = {device("nas-1", "10.0.0.4")};
    // The unreachable `co_return` makes this a coroutine, so the exception is stored in the task
    // and surfaces when rediscovery awaits it. It is not read as a rejection.
    const NasVerify failing = [](NasDevice) -> QCoro::Task<bool> {
        throw std::runtime_error("verify broke");
        co_return false;
    };
    EXPECT_THROW(testing::runTask(rediscoverNas(means.means(), "nas-1", 7070, failing, {})), std::runtime_error);
}

TEST(NasRediscovery, FindsANasThatMovedToAnotherAddress)
{
    // Its profile remembers 127.0.58.10, where another NAS now answers; it moved to .77.
    FakeDiscoveryNas stranger(NasListen::onPort("127.0.58.10", 7070), FakeNasIdentity::withId("nas-other"));
    FakeNasIdentity moved = FakeNasIdentity::withId("nas-moved", "unclaimed");
    moved.name = "Moved NAS";
    FakeDiscoveryNas nas(NasListen::onPort("127.0.58.77", 7070), moved);

    SystemClock clock;
    const RediscoveryMeans means{
        [] { return listOf({}); }, [] { return ClientLink::ethernet; },
        [&clock](QStringList hosts, QString id) { return knockKnownHosts(clock, hosts, id); },
        [&clock](QList<int> ports, std::optional<QString> stopAt) {
            // The sweep covers only the 127.0.58 prefix, which holds both fake servers.
            return sweepLanForNas(clock, [] { return QStringList{"127.0.58"}; }, nullptr, ports, stopAt);
        }};
    // Each candidate's identity is probed over HTTP for the id "nas-moved", so the stranger at .10
    // is refused and only .77 passes.
    const NasVerify verify = [&clock](NasDevice candidate) {
        return probeNasIdentity(clock, QStringLiteral("http://%1:%2").arg(candidate.ip).arg(candidate.port),
                                QStringLiteral("nas-moved"));
    };

    const auto found = testing::runTask(rediscoverNas(means, "nas-moved", 7070, verify, {"127.0.58.10"}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ip, "127.0.58.77");
    EXPECT_EQ(found->port, 7070);
    // The name comes from the moved NAS's own identity, not from the profile.
    EXPECT_EQ(found->name, "Moved NAS");
}

} // namespace
} // namespace kestrova
