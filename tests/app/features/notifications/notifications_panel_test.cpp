// The bell and its drop-down list against the fake NAS, driven by object names.
#include "core/router/app_router.h"
#include "features/auth/auth_controller.h"
#include "features/notifications/notifications_controller.h"
#include "notifications_screen_fixture.h"

namespace kestrova {
namespace {

using testing::FakeReply;

// Only the bell is placed in the host. The badge, the drop-down list and its rows are then found
// under it by object name.
const QString bellHost = QStringLiteral(R"(
import QtQuick
import Kestrova
import Kestrova.Features

Item {
    NotificationBell { x: 820; y: 8 }
}
)");

// Every entry shares one fixed created_at, which the first test expects to be shown in days. data,
// when given, carries dest for where a click leads or action for a lock button.
Json historyObject(const std::string &id, const std::string &subject, Json data = nullptr)
{
    Json object{{"id", id}, {"subject", subject}, {"body", "Body of " + subject}, {"created_at", "2026-05-01T10:00:00Z"}};
    if (!data.is_null())
        object["data"] = data;
    return object;
}

class NotificationsPanelTest : public testing::NotificationsScreenFixture {
protected:
    NotificationsPanelTest()
    {
        // The auth controller starts fully authenticated with a verified phone instead of going
        // through sign-in.
        screen.container.override(authControllerProvider, [](Container &) {
            return std::make_unique<AuthController>(AuthState{.status = AuthStatus::fullyAuthenticated, .phoneVerified = true});
        });
    }

    void openPanel()
    {
        // Opening the list starts a load. The wait ends only once the body is shown and that load
        // has finished.
        screen.click(screen.find("notification-bell-button"));
        ASSERT_TRUE(settleUntil([&] { return shown("notifications-panel-body") && !centre().state().isLoading; }));
    }
    NotificationsController &centre() { return screen.container.read(notificationsControllerProvider); }
    // Rows are named notification- followed by the entry id, so row("h1") looks up notification-h1
    // and is null until that row exists.
    QQuickItem *row(const QString &id) { return screen.find(QStringLiteral("notification-") + id); }
};

TEST_F(NotificationsPanelTest, TheBellCountsAndItsListOpensEntries)
{
    nas.setNotifications({historyObject("h1", "Drive full", {{"dest", "trash"}}),
                          historyObject("h2", "Someone signed in", {{"action", "lock_account"}}),
                          historyObject("h3", "Backup done", {{"dest", "notifications"}})});
    ASSERT_TRUE(load(bellHost));
    // Nothing is loaded before the list is first opened, so there is no badge yet.
    EXPECT_FALSE(shown("notification-bell-badge"));

    openPanel();
    EXPECT_TRUE(shown("notification-bell-badge"));
    // Three unread history entries give the label 3.
    EXPECT_EQ(screen.find("notification-bell-badge")->property("label").toString(), "3");
    EXPECT_TRUE(screen.find("notifications-mark-all-read")->isEnabled());
    ASSERT_TRUE(row("h1"));
    EXPECT_EQ(row("h1")->property("title").toString(), "Drive full");
    EXPECT_EQ(row("h1")->property("timeLabel").toString().endsWith("d ago"), true);
    EXPECT_TRUE(row("h1")->property("unread").toBool());
    // Only h2 carries the lock_account action, so only h2 has a lock button.
    EXPECT_TRUE(shown("notification-lock-h2")) << "the lock action's button";
    EXPECT_FALSE(screen.find("notification-lock-h1"));

    // An entry pointing to the list itself only becomes read.
    screen.click(row("h3"));
    // dest notifications names the list itself. h3 is marked read with one request, the list stays
    // open and the badge drops to 2.
    ASSERT_TRUE(settleUntil([&] { return nas.seen("/api/v1/notifications/read").size() == 1; }));
    EXPECT_TRUE(shown("notifications-panel-body"));
    EXPECT_EQ(screen.find("notification-bell-badge")->property("label").toString(), "2");

    // An entry pointing elsewhere closes the list and opens its screen.
    screen.click(row("h1"));
    // h1's dest trash routes to /trash, and the list closes.
    ASSERT_TRUE(settleUntil([&] { return screen.container.read(routerProvider).location() == "/trash"; }));
    screen.settle();
    EXPECT_FALSE(shown("notifications-panel-body"));

    openPanel();
    screen.click(screen.find("notifications-mark-all-read"));
    ASSERT_TRUE(settleUntil([&] { return !shown("notification-bell-badge"); }));
    // With nothing unread, the badge is hidden and mark-all is disabled.
    EXPECT_FALSE(screen.find("notifications-mark-all-read")->isEnabled());
    EXPECT_FALSE(row("h2")->property("unread").toBool());
    EXPECT_TRUE(shown("notification-lock-h2")) << "a read entry keeps its lock button";

    // The bell toggles, so clicking it while the list is open closes the list.
    screen.click(screen.find("notification-bell-button"));
    screen.settle();
    EXPECT_FALSE(shown("notifications-panel-body")) << "the bell closes an open list";
}

TEST_F(NotificationsPanelTest, EmptyFailedAndRefusedStates)
{
    ASSERT_TRUE(load(bellHost));
    openPanel();
    EXPECT_TRUE(shown("notifications-empty"));
    EXPECT_FALSE(shown("notifications-error"));

    // The bell closes the list, and the scripted failure then answers the load that reopening
    // starts.
    screen.click(screen.find("notification-bell-button"));
    nas.answerNext("GET", "/api/v1/notifications",
                   FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY","message":"The NAS is busy"})"});
    openPanel();
    ASSERT_TRUE(shown("notifications-error"));
    EXPECT_FALSE(shown("notifications-empty"));

    nas.setNotifications({historyObject("h1", "Drive full")});
    // Retry loads again and now finds h1.
    screen.click(screen.find("notifications-retry"));
    ASSERT_TRUE(settleUntil([&] { return row("h1") != nullptr; }));
    EXPECT_FALSE(shown("notifications-error"));

    // A refused mark-all puts h1 back as unread and shows the NAS's message; the badge returns to
    // 1.
    nas.answerNext("POST", "/api/v1/notifications/read",
                   FakeReply{403, R"({"error_code":"PERMISSION_DENIED","message":"Not allowed"})"});
    screen.click(screen.find("notifications-mark-all-read"));
    ASSERT_TRUE(settleUntil([&] { return shown("notifications-mark-error"); }));
    EXPECT_EQ(text("notifications-mark-error"), "Not allowed");
    EXPECT_TRUE(row("h1")->property("unread").toBool()) << "put back as it was";
    EXPECT_EQ(screen.find("notification-bell-badge")->property("label").toString(), "1");
}

TEST_F(NotificationsPanelTest, ThisWasntMeOpensTheLockDialog)
{
    nas.setNotifications({historyObject("h2", "Someone signed in", {{"action", "lock_account"}})});
    ASSERT_TRUE(load(bellHost));
    openPanel();
    screen.click(screen.find("notification-lock-h2"));
    screen.settle();
    ASSERT_TRUE(shown("lock-account-content"));
    // The dialog's controller receives the entry id and the fixture's active NAS, nas-1.
    EXPECT_EQ(screen.find<QObject>("lock-account-controller")->property("notificationId").toString(), "h2");
    EXPECT_EQ(screen.find<QObject>("lock-account-controller")->property("nasId").toString(), "nas-1");
    EXPECT_TRUE(nas.seen("/api/v1/notifications/read").empty()) << "the dialog does not mark the entry";
}

} // namespace
} // namespace kestrova
