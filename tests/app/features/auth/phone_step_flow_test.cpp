// The phone step as a person goes through it on the whole application frame:
// a browser sign-in of an account without a phone, the number, the code the
// fake cloud texts, and the session the identity provider starts for it.

#include "cloud/fake_cloud.h"
#include "cloud/fake_identity_provider.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "core/router/app_router.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_controller.h"
#include "features/auth/phone_otp_service.h"
#include "features/shell/shell_screens.h"
#include "nas/fake_nas.h"
#include "support/fake_login_page_opener.h"
#include "support/memory_account_card_store.h"
#include "support/qml_screen.h"
#include "support/screenshots.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeCloud;
using testing::FakeIdentityProvider;
using testing::FakeLoginPageOpener;
using testing::FakeNas;
using testing::waitUntil;

// Origin of the fake login page. The same value goes to the opener and into the login URL the auth
// service is given, so both sides agree.
const QString phoneLoginOrigin = QStringLiteral("http://127.0.0.1:4011");
// Shared by the fake NAS's discovery identity and the account card entry, so the NAS on the card
// is the one that answers.
const QString phoneDeviceId = QStringLiteral("nas-1");

// Runs the whole application frame over a fake NAS, identity provider and cloud. Every provider
// the phone step reads is swapped for one bound to these fakes before any screen loads.
class PhoneStepFlowTest : public ::testing::Test {
protected:
    PhoneStepFlowTest()
    {
        nas.discovery().setIdentity(testing::FakeNasIdentity::withId(phoneDeviceId.toStdString()));
        nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
        cloud.connectIdentityProvider(idp);
        // The fake cloud texts this fixed code, so "246810" is the right code in every test here
        // and any other code is wrong.
        cloud.setOtpCode("246810");
        // All overrides go into the screen's container, so the loaded QML reads these instances.
        Container &c = screen.container;
        storage.installIn(c);
        testing::reportWifi(c);
        // The real browser sign-in service, with both token endpoints on the fake identity
        // provider and the opener acting as the browser.
        c.override(firebaseAuthServiceProvider, [this](Container &c) {
            BrowserLoopbackAuthService::Settings settings;
            settings.loginOrigin = QUrl(phoneLoginOrigin + QStringLiteral("/login"));
            settings.secureTokenBaseUrl = idp.baseUrl();
            settings.identityToolkitBaseUrl = idp.baseUrl();
            Clock &clock = c.read(clockProvider);
            return std::make_unique<BrowserLoopbackAuthService>(clock, c.read(secureStorageProvider), opener,
                                                                HttpClient::create(clock), settings);
        });
        // The OTP service posts to the fake cloud and takes its tokens from the auth service
        // above. Its last argument is a coroutine that always yields no value.
        c.override(phoneOtpServiceProvider, [this](Container &c) {
            return std::make_unique<PhoneOtpService>(
                PhoneOtpService::makeHttpClient(c.read(clockProvider)), c.read(firebaseAuthServiceProvider),
                cloud.baseUrl(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        });
        // The card lists one admin NAS on loopback at the fake NAS's port, and its last argument
        // names that same device id.
        c.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            CardNasEntry entry;
            entry.deviceId = phoneDeviceId;
            entry.name = QStringLiteral("Home");
            entry.role = QStringLiteral("admin");
            entry.lan.ips = {QStringLiteral("127.0.0.1")};
            entry.lan.port = nas.port();
            made->card = AccountCard(std::nullopt, {entry}, phoneDeviceId);
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
        // The login page signs in an account that has a name but no phone.
        session = idp.signIn("uid-ada");
        // The callback is what the fake login page hands back; it carries the session's tokens and
        // an email but no phone number.
        Json callback = FakeIdentityProvider::callbackFor(session, "ada@example.com");
        callback["displayName"] = "Ada Lovelace";
        // The opener returns this callback when the sign-in button opens the login page.
        opener.setSession(callback);
    }
    // Real events run for a moment before the members are destroyed, so replies still in flight
    // arrive while the fakes exist.
    ~PhoneStepFlowTest() override { testing::pumpRealEvents(150ms); }

    // Signs in in the browser and waits for the phone step.
    void reachPhoneStep()
    {
        // Loads the full frame at 1280×800; on failure the QML errors go into the message.
        ASSERT_TRUE(screen.loadUrl(shellScreen(QStringLiteral("AppFrame")), {1280, 800})) << screen.errors().toStdString();
        screen.settle();
        // The login screen must be showing before its button is clicked.
        ASSERT_TRUE(reach(QStringLiteral("/login")));
        screen.click(screen.find("login-browser"));
        // The signed-in account has no phone, so the router stops at the phone step and does not
        // go home.
        ASSERT_TRUE(reach(QStringLiteral("/verify-phone")));
    }
    AuthController &auth() { return screen.container.read(authControllerProvider); }
    QString location() { return screen.container.read(routerProvider).location(); }
    // Polls the router's location, settling the scene on each try; returns false if waitUntil
    // gives up first.
    bool reach(const QString &path)
    {
        return waitUntil([&] {
            screen.settle();
            return location() == path;
        });
    }
    // True only once the named item exists, is visible and shows exactly this text.
    bool shows(const char *name, const QString &text)
    {
        return waitUntil([&] {
            screen.settle();
            QQuickItem *item = screen.find(name);
            return item && item->isVisible() && item->property("text").toString() == text;
        });
    }
    // Dereferences the found item unchecked, so the name must exist on the current screen.
    QString textOf(const char *name) { return screen.find(name)->property("text").toString(); }
    // A floating message: its four seconds pass at once on the test's animation clock.
    bool noticed(const char *name, const QString &text)
    {
        return waitUntil([&] {
            screen.settle();
            return textOf(name) == text;
        });
    }
    // Writes the text property straight onto the field, then settles so the bindings that depend
    // on it update.
    void setText(const char *name, const QString &text)
    {
        screen.find(name)->setProperty("text", text);
        screen.settle();
    }
    // Settles after the click so any check done locally on the screen shows before the caller
    // looks.
    void sendNumber(const QString &national)
    {
        setText("phone-field", national);
        screen.click(screen.find("phone-submit"));
        screen.settle();
    }
    // Does not settle or wait after submitting; callers follow with shows or reach, which settle
    // as they poll.
    void enterCode(const QString &code)
    {
        setText("otp-field", code);
        screen.click(screen.find("otp-submit"));
    }

    // Members are built in declaration order and destroyed in reverse, so the screen, declared
    // last, goes first, while the fakes its providers point at still exist.
    FakeNas nas;
    FakeIdentityProvider idp;
    FakeCloud cloud;
    // Kept so tests can compare its refresh token with the one stored after phone confirmation.
    FakeIdentityProvider::Session session;
    // Built with the same origin as the auth service's login URL.
    FakeLoginPageOpener opener{phoneLoginOrigin};
    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
};

TEST_F(PhoneStepFlowTest, ARightCodeStartsTheConfirmedSessionAndSignsIn)
{
    reachPhoneStep();
    // India's +91 is the preset country code.
    EXPECT_EQ(textOf("country-code-field"), QStringLiteral("+91"));

    // A number too short for India is refused before anything is sent.
    sendNumber(QStringLiteral("98765"));
    // Five digits fail India's ten-digit rule, so the field shows the error and nothing is sent to
    // the cloud.
    EXPECT_EQ(screen.find("phone-field")->property("shownError").toString(), QStringLiteral("Enter a valid phone number"));
    EXPECT_TRUE(cloud.sentOtps().empty());
    // Saves only when screenshots are requested.
    testing::saveScreenshotIfAsked(screen, QStringLiteral("phone-verification"));

    // The service's pause: its delay in whole minutes, rounded up.
    cloud.answerNext("POST", "/v1/otp/send", 429, Json{{"code", "RATE_LIMITED"}, {"retryAfterSec", 61}});
    // The trunk zero and space are dropped, giving +919876543210.
    sendNumber(QStringLiteral("098765 43210"));
    EXPECT_TRUE(noticed("phone-notice", QStringLiteral("Too many codes. Try again in 2 minutes.")));
    // A refusal keeps the user on the phone step.
    EXPECT_EQ(location(), QStringLiteral("/verify-phone"));

    // Resubmits the same field text; the scripted refusal is used up, so this send goes through.
    screen.click(screen.find("phone-submit"));
    // On failure the message includes the location, the send count, the notice and the submit
    // button's label.
    ASSERT_TRUE(reach(QStringLiteral("/otp"))) << location().toStdString() << " sent " << cloud.sentOtps().size() << " "
                                               << textOf("phone-notice").toStdString() << " busy "
                                               << textOf("phone-submit").toStdString();
    // The refused attempt was not recorded as a sent code, so exactly one send is recorded.
    ASSERT_EQ(cloud.sentOtps().size(), 1u);
    EXPECT_EQ(cloud.sentOtps()[0].purpose, "link") << "the signed-in user links a number";
    EXPECT_EQ(cloud.sentOtps()[0].phone, "+919876543210");
    EXPECT_EQ(cloud.sentOtps()[0].uid, "uid-ada");
    // Only the last two digits of +919876543210 appear, in the same mask maskedPhone gives.
    EXPECT_EQ(textOf("otp-sent-to"), QStringLiteral("We sent a 6-digit code to <b>•••• ••• •10</b>"));

    enterCode(QStringLiteral("111111"));
    // The fake cloud rejects any code other than 246810, and the screen shows the refusal sentence
    // for that.
    EXPECT_TRUE(shows("otp-error", QStringLiteral("That code is not right or has expired. Request a new one.")));
    EXPECT_FALSE(auth().state().phoneVerified);
    testing::saveScreenshotIfAsked(screen, QStringLiteral("otp-wrong-code"));

    enterCode(QStringLiteral("246810"));
    // The right code leads home and marks the phone verified, with the composed number on the
    // state.
    ASSERT_TRUE(reach(QStringLiteral("/"))) << textOf("otp-error").toStdString();
    EXPECT_TRUE(auth().state().phoneVerified);
    EXPECT_EQ(auth().state().phone, QStringLiteral("+919876543210"));
    EXPECT_EQ(auth().state().status, AuthStatus::fullyAuthenticated);
    // One custom-token sign-in at the provider shows a confirmed session was started.
    EXPECT_EQ(idp.customTokenSignIns(), 1);

    // The confirmed session is kept as a browser sign-in keeps its own.
    const QString refresh = storage.backend->values().value(BrowserLoopbackAuthService::refreshTokenKey);
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_NE(refresh.toStdString(), session.refreshToken);
    // Read through the auth service, the current user has the same uid and now carries the
    // verified phone.
    const auto user = testing::runTask(screen.container.read(firebaseAuthServiceProvider).getCurrentUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, QStringLiteral("uid-ada"));
    EXPECT_EQ(user->phoneNumber, QStringLiteral("+919876543210"));
}

// The cloud accepts the code, but the provider refuses to start a session. The screen must show a
// different sentence from the wrong-code one.
TEST_F(PhoneStepFlowTest, AnAcceptedCodeWhoseSessionCannotStartIsNotCalledWrong)
{
    reachPhoneStep();
    sendNumber(QStringLiteral("9876543210"));
    ASSERT_TRUE(reach(QStringLiteral("/otp")));

    // From here until it is switched back, the provider refuses custom-token sign-ins.
    idp.refuseCustomTokens(true);
    enterCode(QStringLiteral("246810"));
    // This sentence differs from the wrong-code one, and the user stays on the code screen, still
    // unverified.
    EXPECT_TRUE(shows("otp-error", QStringLiteral("Could not finish phone verification. Try again.")));
    EXPECT_FALSE(auth().state().phoneVerified);
    EXPECT_EQ(location(), QStringLiteral("/otp"));

    // A new code, this time with a session.
    idp.refuseCustomTokens(false);
    // Resending asks the cloud for a second code, so two sends are recorded.
    screen.click(screen.find("otp-resend"));
    EXPECT_TRUE(noticed("otp-notice", QStringLiteral("Verification code resent")));
    EXPECT_EQ(cloud.sentOtps().size(), 2u);
    // The fake cloud's code is fixed, so the same digits work now that sessions can start.
    enterCode(QStringLiteral("246810"));
    ASSERT_TRUE(reach(QStringLiteral("/")));
}

// The code screen is opened by hand, with no number ever submitted.
TEST_F(PhoneStepFlowTest, WithoutAPendingRequestTheCodeScreenSendsNothing)
{
    reachPhoneStep();
    // Pushing the route skips the phone step entirely.
    screen.container.read(routerProvider).push(QStringLiteral("/otp"));
    ASSERT_TRUE(reach(QStringLiteral("/otp")));
    // With no number pending, the sent-to line ends right after its lead-in.
    EXPECT_EQ(textOf("otp-sent-to"), QStringLiteral("We sent a 6-digit code to "));
    enterCode(QStringLiteral("12345"));
    // Five digits are refused by the local check.
    EXPECT_TRUE(shows("otp-error", QStringLiteral("Enter the 6-digit code")));
    enterCode(QStringLiteral("123456"));
    // Six digits pass the local check, yet the screen reports an invalid code without asking the
    // provider to sign in.
    EXPECT_TRUE(shows("otp-error", QStringLiteral("Invalid code. Try again.")));
    EXPECT_EQ(idp.customTokenSignIns(), 0);
    // Counts verify requests among everything the cloud saw; there must be none.
    const auto seen = cloud.seen();
    const auto verifies = std::count_if(seen.begin(), seen.end(),
                                        [](const FakeCloud::SeenRequest &seen) { return seen.path == "/v1/otp/verify"; });
    EXPECT_EQ(verifies, 0);
}

} // namespace
} // namespace kestrova
