// The login screen's organisation sign-in, offscreen: the button the active
// NAS's offer names, a request that waits for an administrator's code, and
// the code sent with a new attempt.

#include "core/connection/connection_manager.h"
#include "core/identity/install_identity.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_screens.h"
#include "features/auth/oidc_loopback_auth_service.h"
#include "nas/fake_nas.h"
#include "support/fake_login_page_opener.h"
#include "support/qml_screen.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"
#include "support/test_secure_storage.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeLoginPageOpener;
using testing::FakeNas;
using testing::FakeReply;
using testing::waitUntil;

// Runs the real LoginScreen offscreen over a container with test secure storage, reported Wi-Fi, a
// settable active URL, and an OIDC service whose browser step is the fake login page opener aimed
// at the fake NAS.
class LoginSsoSectionTest : public ::testing::Test {
protected:
    LoginSsoSectionTest()
    {
        Container &c = screen.container;
        storage.installIn(c);
        testing::reportWifi(c);
        // A plain StateNotifier replaces the active URL provider, so each test decides whether and
        // when the screen sees a live NAS.
        c.override(activeUrlProvider, [](Container &) { return std::make_unique<StateNotifier<QString>>(); });
        // The OIDC service is rebuilt around nasPage, so clicking the organisation button drives
        // the fake opener instead of a browser.
        c.override(oidcLoopbackAuthServiceProvider, [this](Container &c) {
            return std::make_unique<OIDCLoopbackAuthService>(c.read(clockProvider), c.read(installIdentityProvider),
                                                             nasPage);
        });
    }
    // Lets queued real events run for 100 ms before the fixture's members are destroyed.
    ~LoginSsoSectionTest() override { testing::pumpRealEvents(100ms); }

    // The active NAS offers organisation sign-in under this name.
    bool openOffering(const char *displayName)
    {
        // The device-info reply is queued before the active URL is set, because setting the URL is
        // what makes the offer be asked for.
        nas.answerNext("GET", "/api/v1/device/info",
                       FakeReply{200, Json{{"sso", {{"enabled", true}, {"display_name", displayName}}}}.dump()});
        const bool loaded = screen.loadUrl(authScreen(QStringLiteral("LoginScreen")), {1280, 900});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        screen.container.read(activeUrlProvider).set(nas.baseUrl());
        // True only when the screen loaded and the organisation button became visible, which needs
        // the NAS offer to have arrived.
        return loaded && visible("login-sso");
    }
    bool visible(const char *name)
    {
        return waitUntil([&] {
            screen.settle();
            QQuickItem *item = screen.find(QLatin1String(name));
            return item && item->isVisible();
        });
    }
    // Precondition: an item with this name exists in the loaded screen.
    QString textOf(const char *name) { return screen.find(QLatin1String(name))->property("text").toString(); }
    bool showsMessage(const QString &message)
    {
        return waitUntil([&] {
            screen.settle();
            // Requiring the button to be enabled again shows the attempt has ended, not just that
            // the text changed.
            return textOf("login-sso-message") == message && screen.find(QStringLiteral("login-sso"))->isEnabled();
        });
    }

    FakeNas nas;
    // Built from nas.baseUrl(), so nas must stay declared before nasPage.
    FakeLoginPageOpener nasPage{nas.baseUrl()};
    testing::TestSecureStorage storage;
    testing::QmlScreen screen;
};

TEST_F(LoginSsoSectionTest, AnUnnamedOrganisationGetsTheGeneralLabel)
{
    // An empty display name falls back to the general label.
    ASSERT_TRUE(openOffering(""));
    EXPECT_EQ(textOf("login-sso"), QStringLiteral("Sign in with your organization"));
    EXPECT_FALSE(screen.find(QStringLiteral("login-sso-message"))->isVisible());
    EXPECT_FALSE(screen.find(QStringLiteral("login-sso-otp"))->isVisible()) << "no code field without a message";
}

TEST_F(LoginSsoSectionTest, APendingRequestAsksForTheAdministratorsCodeAndSendsIt)
{
    ASSERT_TRUE(openOffering("Acme ID"));
    EXPECT_EQ(textOf("login-sso"), QStringLiteral("Sign in with Acme ID"));

    // A pending session means an administrator must approve the request, and the screen then
    // offers a code field.
    nasPage.setSession(Json{{"status", "pending"}});
    screen.click(screen.find(QStringLiteral("login-sso")));
    ASSERT_TRUE(showsMessage(
        QStringLiteral("Access requested — ask your admin for a confirmation code, then try signing in again.")));
    ASSERT_TRUE(visible("login-sso-otp"));
    ASSERT_EQ(nasPage.opened().size(), 1);

    // A blank code does nothing.
    screen.find(QStringLiteral("login-sso-otp"))->setProperty("text", QStringLiteral("   "));
    screen.click(screen.find(QStringLiteral("login-sso-otp-submit")));
    screen.settle();
    EXPECT_EQ(nasPage.opened().size(), 1);

    nasPage.setSession(Json{{"status", "error"}, {"message", "That code has expired."}});
    // Surrounding spaces are trimmed, so the second opened page carries otp=482913.
    screen.find(QStringLiteral("login-sso-otp"))->setProperty("text", QStringLiteral(" 482913 "));
    screen.click(screen.find(QStringLiteral("login-sso-otp-submit")));
    ASSERT_TRUE(showsMessage(QStringLiteral("That code has expired.")));
    ASSERT_EQ(nasPage.opened().size(), 2);
    EXPECT_EQ(QUrlQuery(nasPage.opened().at(1)).queryItemValue(QStringLiteral("otp")), QStringLiteral("482913"));
    EXPECT_FALSE(screen.find(QStringLiteral("login-sso-otp"))->isVisible()) << "a refusal asks for no code";
    // An error verdict leaves the app unauthenticated.
    EXPECT_EQ(screen.container.read(authControllerProvider).state().status, AuthStatus::unauthenticated);
}

TEST_F(LoginSsoSectionTest, WithoutALiveNasThereIsNoOrganisationSection)
{
    // No active URL is set here, so no offer arrives and only the browser sign-in is visible.
    const bool loaded = screen.loadUrl(authScreen(QStringLiteral("LoginScreen")), {1280, 900});
    ASSERT_TRUE(loaded) << screen.errors().toStdString();
    screen.settle();
    EXPECT_FALSE(screen.find(QStringLiteral("login-sso"))->isVisible());
    EXPECT_TRUE(screen.find(QStringLiteral("login-browser"))->isVisible());
}

} // namespace
} // namespace kestrova
