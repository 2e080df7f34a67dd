/*
 * Checks how the manager's results reach observers: the connectionStateProvider and
 * activeUrlProvider notifiers, the manager's properties as seen from QML, and
 * recoveryAcknowledgedProvider. Each test scripts probe answers on a ManagerHarness and then moves
 * virtual time in 5 s steps, one periodic check each, to see what is reported.
 */
#include "core/connection/recovery_acknowledgement.h"
#include "manager_harness.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

// The LAN refuses and the tunnel answers, so every check lands on the tunnel. Only the first of
// those results should count as a change.
TEST(ConnectionObserversTest, StateAndUrlAreToldOnlyOfRealChanges)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    auto &state = h.container.read(connectionStateProvider);
    auto &url = h.container.read(activeUrlProvider);
    int stateChanges = 0;
    int urlChanges = 0;
    QObject::connect(&state, &StateNotifierBase::changed, [&] { ++stateChanges; });
    QObject::connect(&url, &StateNotifierBase::changed, [&] { ++urlChanges; });

    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    h.advance(20s); // four more checks with the same answer
    // Five identical results (configure plus four timer checks) give a single notification on each
    // notifier.
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(urlChanges, 1);
    EXPECT_EQ(state.value().url, tunnelUrl);
    EXPECT_EQ(url.value(), tunnelUrl);

    h.probe->refuse(tunnelUrl);
    h.advance(5s); // silent for 5 s: verifying, same URL
    EXPECT_TRUE(state.value().verifying);
    // The state gains the verifying flag, but the URL stays the tunnel's, so the URL notifier does
    // not fire.
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(urlChanges, 1);
}

TEST(ConnectionObserversTest, QmlSeesTheStateAndTheActiveUrl)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.probe->answer(tunnelUrl);
    h.start();
    QQmlEngine engine;
    // QML reaches the manager through the context name "connection"; the properties below are read
    // through that name.
    engine.rootContext()->setContextProperty(QStringLiteral("connection"), &h.manager());
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string url: connection.activeUrl
            property string route: connection.transport
            property bool reconnecting: connection.verifying
            property bool tunnelOnly: connection.directFailed
            property bool offline: connection.offline
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // Before configure there is no profile, so the transport reads as "offline".
    EXPECT_EQ(view->property("route").toString(), QStringLiteral("offline"));
    EXPECT_TRUE(view->property("offline").toBool());

    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    EXPECT_EQ(view->property("url").toString(), tunnelUrl);
    // The tunnel route appears to QML as the string "cloudflare".
    EXPECT_EQ(view->property("route").toString(), QStringLiteral("cloudflare"));
    EXPECT_FALSE(view->property("offline").toBool());
    EXPECT_FALSE(view->property("reconnecting").toBool());

    h.probe->refuse(tunnelUrl);
    h.advance(5s);
    EXPECT_TRUE(view->property("reconnecting").toBool());
}

TEST(RecoveryAcknowledgementTest, HoldsOnlyWhileTheSameNasReportsRecovery)
{
    ManagerHarness h;
    // A recovery that carries only its kind; the other fields are empty.
    const NasRecovery recovery{QStringLiteral("migration_failed"), QString(), std::nullopt, std::nullopt, std::nullopt};
    h.probe->answer(lanA, {.recovery = recovery});
    h.start();
    auto &acknowledged = h.container.read(recoveryAcknowledgedProvider);
    EXPECT_FALSE(acknowledged.value());

    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    acknowledged.acknowledge();
    EXPECT_TRUE(acknowledged.value());

    // Another recovery answer of the same NAS keeps it.
    const NasRecovery later{QStringLiteral("migration_failed"), QStringLiteral("retrying"), std::nullopt, std::nullopt,
                            std::nullopt};
    h.probe->answer(lanA, {.recovery = later});
    h.advance(5s);
    // The state takes the newer detail text, but the acknowledgement holds because the device id
    // is unchanged.
    EXPECT_EQ(h.state().recovery, later);
    EXPECT_TRUE(acknowledged.value());

    // Another NAS in recovery clears it.
    auto other = nasProfile({QStringLiteral("10.0.0.3")});
    // Only the device id differs, which is what makes it count as another NAS.
    other.deviceId = QStringLiteral("nas-2");
    h.probe->answer(lanB, {.recovery = recovery});
    h.configure(other);
    EXPECT_FALSE(acknowledged.value());

    // The recovery ending clears it.
    acknowledged.acknowledge();
    // A plain answer carries no recovery, so the next check ends it.
    h.probe->answer(lanB);
    h.advance(5s);
    EXPECT_FALSE(h.state().recovery);
    EXPECT_FALSE(acknowledged.value());
}

} // namespace
} // namespace kestrova
