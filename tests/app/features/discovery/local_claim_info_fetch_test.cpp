// Reading the claim info of the NAS service on this computer, against test
// NASes on 127.0.0.1 and the NAS ports 7070 to 7079.

#include "core/discovery/local_nas_port_notifier.h"
#include "features/discovery/local_claim_info_poller.h"
#include "nas/fake_discovery_nas.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace kestrova {
namespace {

using testing::FakeDiscoveryNas;
using testing::FakeNasIdentity;
using testing::NasListen;

// A new fixture is built for each test, so the storage and the container start empty every time
// and a remembered port never carries over from an earlier test.
class LocalClaimInfoFetchTest : public ::testing::Test {
protected:
    // The storage is installed before any provider is read, so the port provider and everything
    // built after it read and write the test backend.
    LocalClaimInfoFetchTest() { storage.installIn(container); }

    std::optional<LocalClaimInfo> fetch()
    {
        // runTask drives readLocalClaimInfo to completion and returns its result. It passes the
        // container's port provider and clock, and nullptr as the last argument.
        return testing::runTask(
            readLocalClaimInfo(container.read(localNasPortProvider), container.read(clockProvider), nullptr));
    }
    // Writes the port as text under "local_nas_port" straight into the backend. This is the state
    // that an earlier successful read would leave behind.
    void remember(int port) { storage.backend->values().insert(QStringLiteral("local_nas_port"), QString::number(port)); }

    static FakeNasIdentity waitingForAnOwner()
    {
        // An identity still waiting for an owner. It carries the claim code and LAN address that
        // the tests check for.
        FakeNasIdentity identity = FakeNasIdentity::withId("nas-here", "unclaimed");
        identity.claimStatus = "unclaimed";
        identity.claimCode = "482913";
        identity.lanIp = "192.168.1.20";
        return identity;
    }

    testing::TestSecureStorage storage;
    Container container;
};

// When the remembered port answers, the NAS ports are not searched, which the zero device-info
// hits show.
TEST_F(LocalClaimInfoFetchTest, TheRememberedPortAnswersFirst)
{
    FakeDiscoveryNas nas(NasListen::onFirstFreeNasPort(), waitingForAnOwner());
    remember(nas.port());
    const std::optional<LocalClaimInfo> info = fetch();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isUnclaimed());
    EXPECT_EQ(info->claimCode, QStringLiteral("482913"));
    EXPECT_EQ(nas.discovery().hits(testing::DiscoveryRoutes::deviceInfoPath), 0) << "no search";
}

TEST_F(LocalClaimInfoFetchTest, ABusyServiceGivesNoInfoAndNoSearch)
{
    // 429 and 503 are both treated as busy. Each status gets its own NAS, which is destroyed at
    // the end of the iteration.
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        FakeDiscoveryNas nas(NasListen::onFirstFreeNasPort(), waitingForAnOwner());
        nas.discovery().setReply(testing::DiscoveryRoutes::claimInfoPath, testing::DiscoveryReply{status, "{}"});
        remember(nas.port());
        // A busy answer yields no info, and the busy service does not start a search over the NAS
        // ports either.
        EXPECT_FALSE(fetch());
        EXPECT_EQ(nas.discovery().hits(testing::DiscoveryRoutes::deviceInfoPath), 0);
    }
}

TEST_F(LocalClaimInfoFetchTest, AServiceThatMovedIsFoundOnTheNasPortsAndRemembered)
{
    FakeDiscoveryNas nas(NasListen::onFirstFreeNasPort(), waitingForAnOwner());
    nas.discovery().setPort(nas.port());
    QTcpServer silent; // a remembered port where nothing answers any more
    // Listening on a free local port and closing it again leaves a port number where connections
    // are refused.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    remember(silent.serverPort());
    silent.close();

    const std::optional<LocalClaimInfo> info = fetch();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deviceId, QStringLiteral("nas-here"));
    // After the search finds the NAS, its port replaces the stale one in the port provider.
    EXPECT_EQ(container.read(localNasPortProvider).port(), nas.port());
}

} // namespace
} // namespace kestrova
