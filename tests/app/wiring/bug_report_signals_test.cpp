// The application's bug-report signals over a container whose connection
// manager reaches the fake NAS on loopback.

#include "core/account/account_card_store.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/bugreport/signal_registry.h"
#include "core/connection/connection_manager.h"
#include "features/auth/auth_controller.h"
#include "nas/fake_nas.h"
#include "support/memory_account_card_store.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_jwt.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"
#include "wiring/bug_report_signals.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

// Sign-in states set from outside, as the sign-in steps would.
class SettableAuthController final : public AuthController {
public:
    using AuthController::AuthController;
    using AuthController::setState;
};

// The overrides are in place before signals_.start(), which works over the container. Members are
// declared so that the container exists before signals_, which is built over it, and TearDown
// disposes the container before the members are destroyed.
class BugReportSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage.installIn(container);
        container.override(accountCardStoreProvider, [](Container &) { return std::make_unique<MemoryAccountCardStore>(); });
        // auth is set only when the container first builds the controller, so it stays null until
        // something reads authControllerProvider.
        container.override(authControllerProvider, [this](Container &) {
            auto made = std::make_unique<SettableAuthController>(AuthState{.status = AuthStatus::unauthenticated});
            auth = made.get();
            return std::unique_ptr<AuthController>(std::move(made));
        });
        reportWifi(container);
        signals_.start();
        signals_.registerAll(registry);
    }
    void TearDown() override { container.dispose(); }

    std::map<QString, QString> snapshot() const
    {
        std::map<QString, QString> values;
        // For entries with the same name, the later one overwrites the earlier.
        for (const auto &[name, value] : registry.snapshot())
            values[name] = value;
        return values;
    }
    std::optional<QString> value(const QString &name) const
    {
        const auto values = snapshot();
        const auto found = values.find(name);
        // Absent names give nullopt, so a test can tell a missing signal from an empty one.
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void connectTo(const FakeNas &nas)
    {
        ConnectionProfile profile;
        profile.deviceId = QStringLiteral("nas-test-1");
        profile.deviceName = QStringLiteral("Living room");
        // Only a LAN endpoint, pointing at the fake NAS on loopback and the port it listens on.
        profile.lan = EndpointDetails{.ips = {QStringLiteral("127.0.0.1")}, .port = nas.port()};
        ConnectionManager &manager = container.read(connectionManagerProvider);
        runTask(manager.configure(profile));
        // Waits for the manager to settle on the fake NAS's URL before the test goes on.
        ASSERT_TRUE(waitUntil([&] { return manager.activeUrl() == nas.baseUrl(); }));
    }

    std::unique_ptr<FakeNas> nas = std::make_unique<FakeNas>();
    TestSecureStorage storage;
    Container container;
    SettableAuthController *auth = nullptr;
    BugReportSignals signals_{container, QStringLiteral("Framework 13")};
    SignalRegistry registry;
};

TEST_F(BugReportSignalsTest, EveryRequiredSignalHasAGetterAndUnknownValuesStayOut)
{
    // Every required signal has a getter registered.
    EXPECT_TRUE(registry.missingRequired().isEmpty());
    const auto values = snapshot();
    EXPECT_EQ(values.at("app.version"), "1.0.6");
    EXPECT_EQ(values.at("app.build"), "1");
    EXPECT_EQ(values.at("app.platform"), "linux");
    EXPECT_EQ(values.at("device.model"), "Framework 13");
    EXPECT_EQ(values.at("auth.signedIn"), "false");
    EXPECT_EQ(values.at("nas.claimed"), "false");
    EXPECT_EQ(values.at("nas.reachable"), "false");
    EXPECT_EQ(values.at("offline.queueDepth"), "0");
    // Signals with no known value yet (no user, no NAS, no drop, no sync run, no backend reached)
    // are left out rather than given empty text.
    for (const char *absent : {"auth.uid", "nas.deviceId", "nas.name", "transport.lastError", "sync.lastRunAt",
                                "backend.version"})
        EXPECT_FALSE(values.contains(QString::fromLatin1(absent))) << absent;
}

TEST_F(BugReportSignalsTest, TheUidFollowsSignInAndSignOut)
{
    connectTo(*nas);
    // The uid comes from the saved token's sub claim, here user-7, once the auth state says fully
    // authenticated.
    runTask(container.read(tokenStoreProvider).save(tokenWithPayload(R"({"sub":"user-7"})"), QStringLiteral("refresh")));
    auth->setState(AuthState{.status = AuthStatus::fullyAuthenticated});
    ASSERT_TRUE(waitUntil([&] { return value(QStringLiteral("auth.uid")) == QStringLiteral("user-7"); }));
    EXPECT_EQ(value(QStringLiteral("auth.signedIn")), QStringLiteral("true"));

    auth->setState(AuthState{.status = AuthStatus::unauthenticated});
    // There is no wait here: signing out removes the uid at once.
    EXPECT_EQ(value(QStringLiteral("auth.uid")), std::nullopt);
}

TEST_F(BugReportSignalsTest, ALiveRouteBringsTheNasVersionAndADropIsRememberedOnce)
{
    connectTo(*nas);
    // The version is taken from the fake NAS once the route is live.
    ASSERT_TRUE(waitUntil([&] { return value(QStringLiteral("backend.version")) == QStringLiteral("1.4.2"); }));
    EXPECT_EQ(value(QStringLiteral("nas.deviceId")), QStringLiteral("nas-test-1"));
    EXPECT_EQ(value(QStringLiteral("nas.name")), QStringLiteral("Living room"));
    EXPECT_EQ(value(QStringLiteral("transport.active")), QStringLiteral("lan"));

    // Destroying the fake NAS makes the next probe fail, and the manager goes offline.
    nas.reset();
    ConnectionManager &manager = container.read(connectionManagerProvider);
    runTask(manager.probe());
    ASSERT_TRUE(waitUntil([&] { return manager.isOffline(); }));
    const std::optional<QString> drop = value(QStringLiteral("transport.lastError"));
    ASSERT_TRUE(drop);
    // The drop is recorded as the route it left, then "-> offline @", then a time.
    EXPECT_TRUE(drop->startsWith(QStringLiteral("lan -> offline @ "))) << drop->toStdString();
    EXPECT_EQ(value(QStringLiteral("backend.version")), QStringLiteral("1.4.2")); // the last one known

    runTask(manager.probe());
    // A second failed probe while already offline leaves the recorded drop unchanged.
    EXPECT_EQ(value(QStringLiteral("transport.lastError")), drop);
}

} // namespace
} // namespace kestrova
