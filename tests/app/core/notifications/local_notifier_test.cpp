// Local notifications on a desktop without a notification service on its
// bus: the tray's message stands in, and without a tray showing fails.
#include "core/notifications/desktop_notification_facility.h"
#include "core/notifications/local_notifier.h"
#include "core/notifications/notification_open_handler.h"
#include "support/fake_tray_platform.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

namespace kestrova {
namespace {

using testing::FakeTray;
using testing::runTask;

class LocalNotifierWithoutServiceTest : public ::testing::Test {
protected:
    // init is not run here, so the second test can call show on an uninitialised notifier.
    LocalNotifierWithoutServiceTest()
    {
        notificationOpenHandler() = [this](const QString &payload) { opened << payload; };
    }
    ~LocalNotifierWithoutServiceTest() override { notificationOpenHandler() = nullptr; }

    FakeTray tray;
    // A connection that never reached a bus.
    DesktopNotificationFacility facility{QDBusConnection(QStringLiteral("kestrova-no-bus")), tray};
    LocalNotifier notifier{facility};
    testing::LogCapture log;
    QStringList opened;
};

TEST_F(LocalNotifierWithoutServiceTest, TheTrayMessageStandsInAndItsClickOpensThePayload)
{
    runTask(notifier.init());
    // The tray message works only while the icon is shown; the second test fails without it.
    tray.setIcon(QStringLiteral(":/icon.png"));
    EXPECT_TRUE(runTask(notifier.show(LocalNotificationChannel::phoneBackupResults, QStringLiteral("/backups/b1"))));
    ASSERT_EQ(tray.messages.size(), 1);
    // The title and body are the channel's label and description.
    EXPECT_EQ(tray.messages[0].first, "Phone backup results");
    EXPECT_EQ(tray.messages[0].second, "Notifies you when a phone backup run finishes.");
    emit tray.messageClicked();
    EXPECT_EQ(opened, QStringList{"/backups/b1"});
    // The payload is used up by the first click, so another click opens nothing.
    emit tray.messageClicked();
    EXPECT_EQ(opened, QStringList{"/backups/b1"}) << "one click per message";

    // A message without a route clears the earlier payload.
    EXPECT_TRUE(runTask(notifier.show(LocalNotificationChannel::offlineSync)));
    emit tray.messageClicked();
    EXPECT_EQ(opened, QStringList{"/backups/b1"}) << "a notification without a route opens nothing";
    // Falling back to the tray is not logged as a failure.
    EXPECT_TRUE(log.messages(QStringLiteral("local_notifier")).isEmpty());
}

TEST_F(LocalNotifierWithoutServiceTest, WithNeitherServiceNorTrayShowingFailsAndIsLogged)
{
    // Before init, show fails because the facility is not initialised.
    EXPECT_FALSE(runTask(notifier.show(LocalNotificationChannel::serverPush)));
    runTask(notifier.init());
    // After init it still fails, because the tray has no icon.
    EXPECT_FALSE(runTask(notifier.show(LocalNotificationChannel::serverPush)));
    const QStringList lines = log.messages(QStringLiteral("local_notifier"));
    // Each failure logs one line naming the channel by its wire name.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "show on server_push failed: the notification facility is not initialised");
    EXPECT_EQ(lines[1], "show on server_push failed: the tray icon is not shown");
}

} // namespace
} // namespace kestrova
