// "This wasn't me" end to end: the dialog locks the account at the fake NAS
// and removes the recovery copy at the fake cloud, which refuses once.
#include "core/api/api_exception.h"
#include "features/notifications/account_lock_service.h"
#include "features/notifications/lock_account_controller.h"
#include "notifications_screen_fixture.h"

namespace kestrova {
namespace {

using testing::FakeReply;
using testing::runTask;

// The fake cloud's route for nas-1's recovery copy; a DELETE here removes it.
constexpr char cloudHalfPath[] = "/v1/e2ee-recovery/nas-1";

// Opens LockAccountContent as an app modal and hands it the payload property as its notification.
// show() is invoked from C++.
const QString lockDialog = QStringLiteral(R"(
import QtQuick
import Kestrova
import Kestrova.Features

Item {
    id: root
    property var payload
    Component { id: body; LockAccountContent {} }
    function show() { Modals.showAppModal(root, body, "Sign out everywhere else?", { payload: root.payload }) }
}
)");

class AccountLockTest : public testing::NotificationsScreenFixture {
protected:
    // Sets the notification's id and NAS id as the payload, opens the modal and requires its
    // content to be shown. An empty NAS id still lets the lock go ahead, as the first test shows.
    void openDialog(const QString &notificationId, const QString &notificationNas)
    {
        ASSERT_TRUE(load(lockDialog));
        screen.root()->setProperty("payload", QVariantMap{{"id", notificationId}, {"nasId", notificationNas}});
        QMetaObject::invokeMethod(screen.root(), "show");
        screen.settle();
        ASSERT_TRUE(shown("lock-account-content"));
    }
    // The controller's phase string: "confirm", "working", "error" or "done".
    QString phase() { return screen.find<QObject>("lock-account-controller")->property("phase").toString(); }
    // The body of the last lock request that reached the NAS's route.
    std::optional<Json> lastLockBody()
    {
        const auto requests = nas.seen("/api/v1/auth/lock");
        // The parsed body of the latest lock request, or nullopt if none arrived.
        return requests.empty() ? std::nullopt : json::parse(requests.back().body);
    }
};

TEST_F(AccountLockTest, TheDialogGoesThroughItsFourPhases)
{
    // The fake NAS reports recovery was on and the cloud holds a copy, so after the lock the
    // dialog has a cloud copy to remove.
    nas.setRecoveryWasOn(true);
    cloud.setRecoveryHalf(nasId, Json{{"escrow_id", "ZXNjcm93"}, {"rk_cloud", "a2V5"}, {"created_at", "2026-01-01T00:00:00Z"}});
    openDialog(QStringLiteral("note-1"), QString());
    EXPECT_EQ(phase(), "confirm");
    EXPECT_EQ(text("lock-account-confirm"), "Sign out others");
    EXPECT_FALSE(shown("lock-account-error"));

    // The first try: this install is newer than the alert.
    nas.answerNext("POST", "/api/v1/auth/lock",
                   FakeReply{403, R"({"error_code":"PERMISSION_LOCK_INSTALL_TOO_NEW","message":"server words"})"});
    // Held replies keep the request open, so the "working" phase can be seen before the release
    // lets the error arrive.
    nas.holdScriptedReplies();
    screen.click(screen.find("lock-account-confirm"));
    ASSERT_TRUE(settleUntil([&] { return nas.heldScriptedReplies() == 1; }));
    EXPECT_EQ(phase(), "working");
    EXPECT_TRUE(shown("lock-account-working"));
    EXPECT_FALSE(shown("lock-account-confirm"));
    nas.releaseScriptedReplies();
    ASSERT_TRUE(settleUntil([&] { return phase() == "error"; }));
    EXPECT_EQ(text("lock-account-error"), "This device signed in after the alert, so it can't lock the account. "
                                          "Use a device you were already signed in on.");
    // After an error the confirm button reads "Try again", and clicking it sends the lock again.
    EXPECT_EQ(text("lock-account-confirm"), "Try again");

    // The second: the NAS locks, phone recovery was on, the cloud refuses the removal once.
    cloud.answerNext("DELETE", cloudHalfPath, 500, Json{{"error", "internal"}});
    screen.click(screen.find("lock-account-confirm"));
    ASSERT_TRUE(settleUntil([&] { return phase() == "done"; }));
    EXPECT_TRUE(shown("lock-account-done"));
    EXPECT_TRUE(shown("lock-account-recovery-off"));
    EXPECT_TRUE(shown("lock-account-cloud-failed"));
    EXPECT_TRUE(shown("lock-account-cloud-retry"));
    EXPECT_EQ(nas.lockedNotifications(), std::vector<std::string>{"note-1"});
    // Only the notification id is sent.
    EXPECT_EQ(lastLockBody(), (Json{{"notification_id", "note-1"}})) << "a desktop sends no push token";
    EXPECT_TRUE(cloud.recoveryHalf(nasId)) << "the refused removal left the copy";

    // The retry removes the copy and hides the failure and retry button, while the recovery-off
    // text remains.
    screen.click(screen.find("lock-account-cloud-retry"));
    ASSERT_TRUE(settleUntil([&] { return !shown("lock-account-cloud-failed"); }));
    EXPECT_FALSE(shown("lock-account-cloud-retry"));
    EXPECT_TRUE(shown("lock-account-recovery-off")) << "the recovery text stays";
    EXPECT_FALSE(cloud.recoveryHalf(nasId));

    screen.click(screen.find("lock-account-close"));
    screen.settle();
    EXPECT_FALSE(shown("lock-account-content"));
}

TEST_F(AccountLockTest, WithoutPhoneRecoveryOnlyTheFirstTextIsShown)
{
    // No recovery copy is set up and the NAS id matches the connected NAS, so the lock succeeds
    // and the cloud is never called.
    openDialog(QStringLiteral("note-2"), QString::fromLatin1(nasId));
    screen.click(screen.find("lock-account-confirm"));
    ASSERT_TRUE(settleUntil([&] { return phase() == "done"; }));
    EXPECT_FALSE(shown("lock-account-recovery-off"));
    EXPECT_FALSE(shown("lock-account-cloud-failed"));
    EXPECT_TRUE(cloud.seen().empty()) << "nothing to remove at the cloud";
    screen.click(screen.find("lock-account-close"));
    screen.settle();
}

TEST_F(AccountLockTest, ANoticeOfAnotherNasFailsAtOnce)
{
    // A notice naming another NAS fails before any lock request is sent.
    openDialog(QStringLiteral("note-3"), QStringLiteral("nas-2"));
    screen.click(screen.find("lock-account-confirm"));
    ASSERT_TRUE(settleUntil([&] { return phase() == "error"; }));
    EXPECT_EQ(text("lock-account-error"), "This notice is from a different NAS than the one you are connected to. "
                                          "Switch to that NAS, then try again.");
    EXPECT_TRUE(nas.seen("/api/v1/auth/lock").empty());
}

TEST(LockFailureTextTest, EachFailureHasItsSentence)
{
    // An ApiException shows the server's message, while a non-API failure gives the fixed
    // unreachable sentence.
    const auto textOf = [](auto failure) { return LockAccountController::lockFailureText(std::make_exception_ptr(failure)); };
    EXPECT_EQ(textOf(ApiException("PERMISSION_DENIED", "Only members can lock", "r1")), "Only members can lock");
    EXPECT_EQ(textOf(std::runtime_error("connection refused")), "Could not reach your NAS.");
}

} // namespace
} // namespace kestrova
