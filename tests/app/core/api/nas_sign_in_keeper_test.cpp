// The background sign-in keeper against NASes on loopback: only NASes whose
// stored sign-in is a day old get a session and one signed call.

#include "core/account/account_card_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_providers.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_sign_in_keeper.h"
#include "core/device/connectivity_changes.h"
#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/log_capture.h"
#include "support/memory_account_card_store.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_jwt.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"


#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Gives each test an in-memory card store, memory secure storage, reported wifi and fake NASes on
// loopback known by device id.
class NasSignInKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage.installIn(container);
        // The override keeps a raw pointer to the store so tests can set its card; the container
        // owns the store.
        container.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<MemoryAccountCardStore>();
            card = made.get();
            return made;
        });
        reportWifi(container);
        // Reading the provider once builds the store, so card is set before any test uses it.
        container.read(accountCardStoreProvider);
    }
    // Disposing the container here shuts its clients down while the fake NASes still run.
    void TearDown() override { container.dispose(); }

    // A NAS of the account on loopback, known by its device id.
    FakeNas &startNas(const std::string &deviceId)
    {
        // Unique pointers keep the returned references valid as the vector grows.
        FakeNas &nas = *nases.emplace_back(std::make_unique<FakeNas>());
        nas.discovery().setIdentity(FakeNasIdentity::withId(deviceId));
        return nas;
    }
    static CardNasEntry entryFor(const QString &deviceId, int port)
    {
        CardNasEntry entry;
        entry.deviceId = deviceId;
        entry.role = QStringLiteral("member");
        entry.lan.ips = {QStringLiteral("127.0.0.1")};
        entry.lan.port = port;
        return entry;
    }
    // A stored sign-in whose access token expired `ago`.
    void signedIn(const QString &deviceId, std::chrono::hours ago)
    {
        // Expiry is measured from the container's clock. For example, ago = 23h gives a token that
        // expired 23 hours before now, which signInIsStale counts as stale, while 22h does not.
        const Timestamp expiry = container.read(clockProvider).now() - ago;
        // Access and refresh tokens are keyed by the token store's prefixes plus the device id.
        storage.backend->values()[QLatin1String(NasTokenStore::accessPrefix) + deviceId] = tokenExpiringAt(expiry);
        storage.backend->values()[QLatin1String(NasTokenStore::refreshPrefix) + deviceId] = QStringLiteral("refresh");
    }
    void keepAllFresh() { runTask(container.read(nasSignInKeeperProvider).keepAllFresh()); }

    // Declared before the container: the NASes stop after its clients are gone,
    // so no idle connection holds a NAS's stop.
    std::vector<std::unique_ptr<FakeNas>> nases;
    TestSecureStorage storage;
    Container container;
    MemoryAccountCardStore *card = nullptr;
};

TEST_F(NasSignInKeeperTest, OnlyDayOldSignInsAreRenewedAndUnreachableNasesAreSkipped)
{
    FakeNas &stale = startNas("nas-stale");
    FakeNas &fresh = startNas("nas-fresh");
    FakeNas &neverSigned = startNas("nas-never");
    // A NAS started and stopped at once leaves a port with no listener.
    const int closedPort = [] {
        FakeNas gone;
        return gone.port();
    }();
    // nas-gone is stale but unreachable, and it must be skipped without ending the run.
    signedIn(QStringLiteral("nas-gone"), 23h);
    signedIn(QStringLiteral("nas-stale"), 23h);
    // At 22 h, nas-fresh is not yet stale; nas-never has no stored tokens at all.
    signedIn(QStringLiteral("nas-fresh"), 22h);
    card->card = AccountCard(std::nullopt,
                             {entryFor(QStringLiteral("nas-gone"), closedPort),
                              entryFor(QStringLiteral("nas-stale"), stale.port()),
                              entryFor(QStringLiteral("nas-fresh"), fresh.port()),
                              entryFor(QStringLiteral("nas-never"), neverSigned.port())},
                             std::nullopt);

    keepAllFresh();

    // Only the stale, reachable NAS got its one signed call.
    EXPECT_EQ(stale.seen("/api/v1/me").size(), 1u);
    EXPECT_TRUE(fresh.seen().empty());
    EXPECT_TRUE(neverSigned.seen().empty());
}

TEST_F(NasSignInKeeperTest, WithAnEmptyCardTheActiveNasIsRenewedThroughItsOwnClient)
{
    FakeNas &active = startNas("nas-active");
    ConnectionProfile profile = entryFor(QStringLiteral("nas-active"), active.port()).toConnectionProfile();
    // Configuring the connection manager makes nas-active the active NAS; waiting for an active
    // URL ensures the route is up before the run.
    runTask(container.read(connectionManagerProvider).configure(profile));
    ASSERT_TRUE(waitUntil([&] { return !container.read(connectionManagerProvider).activeUrl().isEmpty(); }));
    signedIn(QStringLiteral("nas-active"), 24h);

    keepAllFresh();

    const std::vector<FakeNas::SeenRequest> me = active.seen("/api/v1/me");
    ASSERT_EQ(me.size(), 1u);
    // The keeper built no per-NAS session for it, so the call went through the active NAS's own
    // client.
    EXPECT_EQ(container.read(nasDataPlaneProvider).sessionDio(QStringLiteral("nas-active")), nullptr);
}

TEST_F(NasSignInKeeperTest, AFailingProbeEndsTheRunBeforeAnyNas)
{
    FakeNas &stale = startNas("nas-stale");
    signedIn(QStringLiteral("nas-stale"), 30h);
    card->card = AccountCard(std::nullopt, {entryFor(QStringLiteral("nas-stale"), stale.port())}, std::nullopt);
    // A probe that throws ends the run before any NAS is contacted; the single warning names only
    // the exception type.
    container.override(nasSignInKeeperProbeProvider, [](Container &) {
        return std::make_unique<SignInKeeperProbe>([]() -> QCoro::Task<> {
            throw std::runtime_error("no route");
            co_return;
        });
    });
    LogCapture log;

    keepAllFresh();

    EXPECT_TRUE(stale.seen().empty());
    EXPECT_EQ(log.messages(QStringLiteral("auth")),
              QStringList{QStringLiteral("background sign-in renewal failed before any NAS: runtime_error")});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::warn);
}

TEST_F(NasSignInKeeperTest, AFailureOfOneNasIsLoggedAndTheRunGoesOn)
{
    // Ports 1 and 2 are never reached: failing token reads make each NAS fail on its own, and each
    // failure is logged while the run goes on.
    card->card = AccountCard(std::nullopt,
                             {entryFor(QStringLiteral("nas-a"), 1), entryFor(QStringLiteral("nas-b"), 2)}, std::nullopt);
    container.override(nasSignInKeeperProbeProvider, [](Container &) {
        return std::make_unique<SignInKeeperProbe>([]() -> QCoro::Task<> { co_return; });
    });
    storage.backend->failWith(-1, MemorySecureStorage::Operation::read);
    LogCapture log;

    keepAllFresh();

    const QString line = QStringLiteral("background sign-in renewal failed for a NAS: ");
    const QStringList lines = log.messages(QStringLiteral("auth"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(line) && lines[1].startsWith(line)) << lines.join('\n').toStdString();
}

} // namespace
} // namespace kestrova
