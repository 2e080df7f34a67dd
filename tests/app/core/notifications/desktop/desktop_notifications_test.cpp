// Local notifications through dunst, the desktop's notification server,
// driven with its own control program (dunstctl).
#include "core/notifications/desktop_notification_facility.h"
#include "core/notifications/local_notifier.h"
#include "core/notifications/notification_open_handler.h"
#include "platform/json/json.h"
#include "support/fake_tray_platform.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

#include <array>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using testing::FakeTray;
using testing::runTask;
using testing::waitUntil;

// What dunstctl prints for its arguments; none when it failed.
std::optional<QString> dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    // A timeout after 10 s, a crash or a non-zero exit code all count as failure.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int displayedCount()
{
    // A failed query gives an empty string, which toInt turns into 0, so failure reads as nothing
    // displayed.
    return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).value_or(QString()).toInt();
}

// The notifications dunst keeps in its history, as (app name, summary, body).
std::vector<std::array<std::string, 3>> history()
{
    std::vector<std::array<std::string, 3>> entries;
    // Returns no entries when the output is not JSON or has no "data" member.
    const auto document = json::parse(dunstctl({QStringLiteral("history")}).value_or(QString()).toUtf8());
    if (!document || !document->contains("data"))
        return entries;
    // "data" holds groups of entries, and each field is wrapped in an object under its own "data"
    // key.
    for (const Json &group : (*document)["data"]) {
        for (const Json &entry : group)
            entries.push_back({entry["appname"]["data"].get<std::string>(), entry["summary"]["data"].get<std::string>(),
                               entry["body"]["data"].get<std::string>()});
    }
    return entries;
}

class DesktopNotificationsTest : public ::testing::Test {
protected:
    DesktopNotificationsTest()
    {
        // The handler is set before init so activations reach opened, and it is cleared in the
        // destructor so no later code calls into a destroyed fixture.
        notificationOpenHandler() = [this](const QString &payload) { opened << payload; };
        runTask(notifier.init());
    }
    ~DesktopNotificationsTest() override { notificationOpenHandler() = nullptr; }

    FakeTray tray;
    // Uses the real session bus, so these tests need a running dunst on it.
    DesktopNotificationFacility facility{QDBusConnection::sessionBus(), tray};
    LocalNotifier notifier{facility};
    QStringList opened;
};

TEST_F(DesktopNotificationsTest, TheServerShowsItAndItsActionHandsThePayloadToTheOpener)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const QString route = QStringLiteral("/backups/b1/review");
    ASSERT_TRUE(runTask(notifier.show(LocalNotificationChannel::backupReview, route)));
    // dunst shows notifications asynchronously, so the test polls instead of checking once.
    ASSERT_TRUE(waitUntil([] { return displayedCount() == 1; }));

    ASSERT_TRUE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{route});

    // Invoking the action closes the notification, after which history lists it.
    ASSERT_TRUE(waitUntil([] { return displayedCount() == 0; }));
    const auto shown = history();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], "Kestrova");
    EXPECT_EQ(shown[0][1], "Backup questions");
    EXPECT_EQ(shown[0][2], "Asks you what to do with files deleted on your Kestrova.");
    // The server was reachable, so the tray fallback stayed unused.
    EXPECT_TRUE(tray.messages.isEmpty()) << "the server showed it, not the tray";
}

TEST_F(DesktopNotificationsTest, AChannelShowsOneNotificationAtATime)
{
    ASSERT_TRUE(runTask(notifier.show(LocalNotificationChannel::serverPush)));
    ASSERT_TRUE(waitUntil([] { return displayedCount() == 1; }));
    ASSERT_TRUE(runTask(notifier.show(LocalNotificationChannel::serverPush)));
    ASSERT_TRUE(runTask(notifier.show(LocalNotificationChannel::offlineSync)));
    // A second serverPush replaces the first instead of adding to it, while offlineSync is a
    // separate channel, giving two in all.
    ASSERT_TRUE(waitUntil([] { return displayedCount() == 2; }));

    // Without a route there is nothing to open: the notification offers no action.
    ASSERT_TRUE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}));
    // Lets any queued bus message arrive before the test checks that nothing was opened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace kestrova
