/*
 * Tests remembering and finding the local NAS: a notifier stores its port and device id in secure
 * storage and derives the local base URL from it, and probes walk candidate ports on a loopback
 * host. The fixture installs test secure storage in a container, and notifier() waits for the
 * stored values to be restored before a test uses them. SlowStore shows that a port found before a
 * slow restore completes is not overwritten by it. Further tests hold ports with silent servers,
 * start fake NASes on chosen ports, and check port preference, choice of the wanted device, and
 * the search for a local NAS that needs recovery.
 */
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/secure_local_nas_port_store.h"

#include "nas/fake_discovery_nases.h"
#include "platform/state/container.h"
#include "support/memory_secure_storage.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>
#include <vector>

namespace kestrova {
namespace {

using testing::DiscoveryRoutes;
using testing::FakeDiscoveryNas;
using testing::FakeNasIdentity;
using testing::NasListen;

class LocalNasTest : public ::testing::Test {
protected:
    // Installs the test storage before any provider is read, so the notifier is built over it.
    void SetUp() override { storage.installIn(container); }

    // Waits for restoration, so stored values are in the notifier before the test calls found() or
    // reads its port.
    LocalNasPortNotifier &notifier()
    {
        LocalNasPortNotifier &n = container.read(localNasPortProvider);
        testing::runTask(n.restored());
        return n;
    }
    QMap<QString, QString> &stored() { return storage.backend->values(); }

    Container container;
    testing::TestSecureStorage storage;
    SystemClock clock;
};

TEST_F(LocalNasTest, TheBaseUrlFollowsTheRememberedPort)
{
    // With no remembered port the base URL uses the default 7070.
    EXPECT_EQ(localNasBaseUrlFor(std::nullopt), "http://127.0.0.1:7070");
    EXPECT_EQ(container.read(localNasBaseUrlProvider).value(), "http://127.0.0.1:7070");
    notifier().found(7073, "nas-1");
    EXPECT_EQ(container.read(localNasBaseUrlProvider).value(), "http://127.0.0.1:7073");
    EXPECT_EQ(stored().value("local_nas_port"), "7073");
    EXPECT_EQ(stored().value("local_nas_device_id"), "nas-1");

    // Reporting the same port and id again writes nothing new to storage.
    const qsizetype writes = storage.backend->writtenKeys().size();
    notifier().found(7073, "nas-1");
    EXPECT_EQ(storage.backend->writtenKeys().size(), writes);
}

TEST_F(LocalNasTest, RestoresWhatWasStored)
{
    stored().insert("local_nas_port", "7074");
    stored().insert("local_nas_device_id", "nas-2");
    EXPECT_EQ(notifier().port(), 7074);
    EXPECT_EQ(notifier().deviceId(), "nas-2");
    EXPECT_EQ(container.read(localNasBaseUrlProvider).value(), "http://127.0.0.1:7074");
}

TEST(LocalNasPortStore, ReadsNothingFromTextOrFailures)
{
    testing::MemorySecureStorage memory;
    SecureLocalNasPortStore store(memory);
    // A port stored as text reads as no port, while the device id is still returned.
    memory.values().insert("local_nas_port", "seventy");
    memory.values().insert("local_nas_device_id", "nas-3");
    const LocalNasPortRecord text = testing::runTask(store.read());
    EXPECT_EQ(text.port, std::nullopt);
    EXPECT_EQ(text.deviceId, "nas-3");

    // A failing read gives neither port nor id.
    memory.failWith(SecureStorageError::failed, testing::MemorySecureStorage::Operation::read);
    const LocalNasPortRecord failed = testing::runTask(store.read());
    EXPECT_EQ(failed.port, std::nullopt);
    EXPECT_EQ(failed.deviceId, std::nullopt);

    memory.stopFailing();
    memory.failWith(SecureStorageError::failed, testing::MemorySecureStorage::Operation::write);
    testing::runTask(store.write(7071, "nas-4")); // swallowed
    // After the failed write, the old stored text is still there.
    EXPECT_EQ(memory.values().value("local_nas_port"), "seventy");
}

// A store whose answer takes a virtual second.
class SlowStore final : public LocalNasPortStore {
public:
    explicit SlowStore(testing::VirtualClock &clock) : _clock(clock) {}
    QCoro::Task<LocalNasPortRecord> read() override
    {
        co_await _clock.sleep(std::chrono::seconds(1));
        co_return LocalNasPortRecord{7074, QStringLiteral("nas-2")};
    }
    QCoro::Task<> write(int, QString) override { co_return; }

private:
    testing::VirtualClock &_clock;
};

TEST(LocalNasPortRestore, AFoundPortWinsOverAStoredOneThatArrivesLater)
{
    testing::VirtualClock clock;
    SlowStore store(clock);
    LocalNasPortNotifier early(store);
    // Found before the stored record arrives; the later restore must not replace it.
    early.found(7076, "nas-5");
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(early.port(), 7076);
    EXPECT_EQ(early.deviceId(), "nas-5");

    LocalNasPortNotifier late(store);
    // startTask lets the test look at the task's done flag before and after the clock moves.
    auto restored = testing::startTask(late.restored());
    EXPECT_FALSE(restored->done);
    // Nothing is known until the store answers.
    EXPECT_EQ(late.port(), std::nullopt);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(restored->done);
    EXPECT_EQ(late.port(), 7074);
}

// Fixed NAS ports on a loopback address of this test's own.
class LocalNasOnPortsTest : public LocalNasTest {
protected:
    FakeDiscoveryNas &nas(const NasListen &listen, FakeNasIdentity identity)
    {
        return _nases.add(listen, std::move(identity));
    }
    // Holds a port: connections are taken but never answered.
    void hold(const QString &host, int port)
    {
        auto server = std::make_unique<QTcpServer>();
        ASSERT_TRUE(server->listen(QHostAddress(host), quint16(port)));
        _held.push_back(std::move(server));
    }

    // Protected so that a test can clear it and free the held ports.
    std::vector<std::unique_ptr<QTcpServer>> _held;

private:
    testing::FakeDiscoveryNases _nases;
};

TEST_F(LocalNasOnPortsTest, FindsTheNasOnItsFirstFreePortAndTriesThatPortFirstNextTime)
{
    const QString host = "127.0.57.1";
    // With 7070 and 7071 held, the fake NAS's first free port is 7072.
    hold(host, 7070);
    hold(host, 7071);
    FakeNasIdentity claimed = FakeNasIdentity::withId("nas-local");
    claimed.claimedBy = "ada@example.com";
    auto &local = nas(NasListen::onFirstFreeNasPort(host.toStdString()), claimed);
    ASSERT_EQ(local.port(), 7072);

    LocalNasPortNotifier &n = notifier();
    // The probe tries ports on the host until one answers as the NAS, then records port and id in
    // the notifier.
    const auto first = testing::runTask(probeAndRememberLocalNas(n, clock, nullptr, host));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->port, 7072);
    EXPECT_EQ(first->name, "Test NAS");
    EXPECT_EQ(first->claimedBy, "ada@example.com");
    EXPECT_EQ(n.port(), 7072);
    EXPECT_EQ(container.read(localNasBaseUrlProvider).value(), "http://127.0.0.1:7072");

    // Another NAS now answers on 7070; the remembered port is asked first.
    _held.clear();
    nas(NasListen::onPort(host.toStdString(), 7070), FakeNasIdentity::withId("nas-other"));
    const int infoHits = local.discovery().hits(DiscoveryRoutes::deviceInfoPath);
    const auto second = testing::runTask(probeAndRememberLocalNas(n, clock, nullptr, host));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, "nas-local");
    // Exactly one more device-info hit on the first NAS shows that the remembered 7072 was asked
    // before the new NAS on 7070.
    EXPECT_EQ(local.discovery().hits(DiscoveryRoutes::deviceInfoPath), infoHits + 1);
}

TEST_F(LocalNasOnPortsTest, FindNasOnHostPrefersTheWantedDevice)
{
    const QString host = "127.0.57.4";
    nas(NasListen::onPort(host.toStdString(), 7070), FakeNasIdentity::withId("nas-a", "unclaimed"));
    nas(NasListen::onPort(host.toStdString(), 7072), FakeNasIdentity::withId("nas-b", "unclaimed"));
    const HttpClientPtr client = HttpClient::create(clock);

    // A wanted id picks the NAS on 7072 over the one found first on 7070.
    const auto wanted = testing::runTask(findNasOnHost(client, host, "Fallback", QStringLiteral("nas-b")));
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->port, 7072);
    // An unknown wanted id falls back to the first NAS found.
    const auto missing = testing::runTask(findNasOnHost(client, host, "Fallback", QStringLiteral("nas-z")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->id, "nas-a");
    // With no wanted id, a 600 ms limit and 7072 given, the NAS on 7072 is returned.
    const auto any = testing::runTask(findNasOnHost(client, host, "Fallback", std::nullopt, std::chrono::milliseconds(600), 7072));
    ASSERT_TRUE(any);
    EXPECT_EQ(any->port, 7072);
    // A host with no NAS gives no result.
    EXPECT_FALSE(testing::runTask(findNasOnHost(client, "127.0.57.5", "Fallback", std::nullopt)));
}

TEST_F(LocalNasOnPortsTest, RecoveryOfTheLocalNas)
{
    struct Found {
        int port;
        QString id;
    };
    std::vector<Found> calls;
    // Records each port and id passed to the found callback, so the test can check what was
    // remembered.
    const LocalNasFound found = [&](int port, QString id) { calls.push_back({port, id}); };

    // A healthy NAS on 7070 ends the search even with a degraded one on 7071.
    const std::string healthyHost = "127.0.57.2";
    nas(NasListen::onPort(healthyHost, 7070), FakeNasIdentity::withId("nas-ok"));
    FakeNasIdentity degraded = FakeNasIdentity::withId("nas-degraded");
    degraded.health = "degraded";
    degraded.recovery = Json{{"kind", "db_newer"}, {"message", "Update"}};
    nas(NasListen::onPort(healthyHost, 7071), degraded);
    // A healthy NAS gives no recovery, yet its port and id are still passed to the callback, once.
    EXPECT_FALSE(testing::runTask(findLocalRecovery(clock, nullptr, found, std::nullopt, QString::fromStdString(healthyHost))));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].port, 7070);
    EXPECT_EQ(calls[0].id, "nas-ok");

    // An answer without a version is not the NAS; the next port is.
    const std::string host = "127.0.57.3";
    FakeNasIdentity noVersion = FakeNasIdentity::withId("nas-odd");
    // An empty version makes this answer not count as the NAS, so the search moves on to 7071.
    noVersion.version = "";
    nas(NasListen::onPort(host, 7070), noVersion);
    nas(NasListen::onPort(host, 7071), degraded);
    calls.clear();
    const auto recovery = testing::runTask(findLocalRecovery(clock, nullptr, found, std::nullopt, QString::fromStdString(host)));
    ASSERT_TRUE(recovery);
    // The recovery result carries the base URL of the port that answered.
    EXPECT_EQ(recovery->baseUrl, "http://127.0.57.3:7071");
    EXPECT_EQ(recovery->recovery.kind, "db_newer");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].port, 7071);

    // Nobody there at all.
    EXPECT_FALSE(testing::runTask(findLocalRecovery(clock, nullptr, found, 7075, "127.0.57.9")));
}

TEST(BuildSwitches, DesktopBuild)
{
    Container container;
    // The default container is set up as a desktop build, with no serving origin and no local NAS
    // HTTP client.
    EXPECT_TRUE(container.read(isDesktopPlatformProvider));
    EXPECT_FALSE(container.read(isWebPlatformProvider));
    EXPECT_EQ(container.read(servingOriginProvider), std::nullopt);
    EXPECT_EQ(container.read(localNasHttpClientProvider), nullptr);
}

} // namespace
} // namespace kestrova
