/*
 * Runs a full browser sign-in from end to end. A fake cloud serves the login page, a fake identity
 * provider issues the session, and a real headless Chromium drives the loopback flow of
 * BrowserLoopbackAuthService. The test then checks that the signed-in user, the stored refresh
 * token and the id token all trace back to that one issued session.
 */
#include "cloud/fake_cloud.h"
#include "cloud/fake_identity_provider.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "support/headless_chromium.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::FakeCloud;
using testing::FakeIdentityProvider;
using testing::HeadlessChromium;
using testing::startTask;
using testing::VirtualClock;
using testing::waitUntil;

// The real thing: headless Chromium opens the login page that the fake cloud
// serves on loopback; the page's script posts the session to the service's
// callback with a CORS preflight, as the login site does.
TEST(BrowserSignInChromiumTest, ChromiumPostsTheLoginPageSessionToTheLoopbackCallback)
{
    // Skips instead of failing when no Chromium program is found, so the rest of the suite still
    // runs on machines without it.
    if (HeadlessChromium::program().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";

    FakeCloud cloud;
    FakeIdentityProvider idp;
    const auto session = idp.signIn("uid-chromium");
    // The login page hands over exactly this callback, so the uid and email asserted below come
    // from this session and nowhere else.
    cloud.setLoginSession(FakeIdentityProvider::callbackFor(session, "chromium@example.com"));

    VirtualClock clock;
    testing::TestSecureStorage storage;
    auto wrapper = storage.makeWrapper();
    HeadlessChromium browser;
    BrowserLoopbackAuthService::Settings settings;
    settings.loginOrigin = QUrl(cloud.baseUrl() + QStringLiteral("/login"));
    // Both token endpoints point at the fake provider, so token refreshes after the browser step
    // are answered locally.
    settings.secureTokenBaseUrl = idp.baseUrl();
    settings.identityToolkitBaseUrl = idp.baseUrl();
    BrowserLoopbackAuthService service(clock, *wrapper, browser, HttpClient::create(clock), settings);

    auto signIn = startTask(service.signInWithBrowser());
    // Allows up to 60 seconds of real waiting because a real browser is launched; on failure the
    // browser's collected errors are printed to explain a timeout or an error.
    ASSERT_TRUE(waitUntil([&] { return signIn->done; }, std::chrono::seconds(60))) << browser.errors().toStdString();
    ASSERT_FALSE(signIn->error) << browser.errors().toStdString();
    ASSERT_TRUE(signIn->value->user);
    EXPECT_EQ(signIn->value->user->uid, QStringLiteral("uid-chromium"));
    EXPECT_EQ(signIn->value->user->email, QStringLiteral("chromium@example.com"));
    // The refresh token must have been written to secure storage under the service's own key; the
    // in-memory backend lets the test read it back.
    EXPECT_EQ(storage.backend->values().value(BrowserLoopbackAuthService::refreshTokenKey),
              QString::fromStdString(session.refreshToken));
    EXPECT_EQ(testing::runTask(service.getIdToken()), QString::fromStdString(session.idToken));
}

} // namespace
} // namespace kestrova
