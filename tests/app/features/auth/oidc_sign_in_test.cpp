/*
 * Checks the loopback OIDC sign-in service and the NAS's single sign-on offer against the fake
 * NAS. The fake login page opener stands in for the browser: it records each URL the service opens
 * and sends a scripted session to the service's local listener, whose port that URL carries. The
 * service decodes that session into an OIDCCompletionPayload. Waits run on a virtual clock, so the
 * sign-in timeout is reached by advancing time rather than sleeping. The fixture seeds install-1
 * into memory storage, so the install id in opened URLs is known.
 */
#include "core/connection/connection_manager.h"
#include "core/identity/browser_sign_in_errors.h"
#include "core/identity/install_identity.h"
#include "features/auth/oidc_loopback_auth_service.h"
#include "features/auth/sso_login_info.h"
#include "features/auth/sso_login_info_notifier.h"
#include "fixed_device_model.h"
#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/fake_login_page_opener.h"
#include "support/memory_secure_storage.h"
#include "support/qt_printers.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::fixedDeviceModel;
using testing::FakeLoginPageOpener;
using testing::FakeNas;
using testing::FakeReply;
using testing::runInVirtualTime;
using testing::startTask;
using testing::VirtualClock;
using testing::waitUntil;

class OidcSignInTest : public ::testing::Test {
protected:
    OidcSignInTest() { storage.values().insert(InstallIdentity::storageKey, QStringLiteral("install-1")); }

    VirtualClock clock;
    FakeNas nas;
    testing::MemorySecureStorage storage;
    InstallIdentity identity{storage, fixedDeviceModel};
    FakeLoginPageOpener nasPage{nas.baseUrl()};
    // Members are built in declaration order: the identity needs storage, the opener needs the NAS
    // address, and the service needs the clock, the identity and the opener.
    OIDCLoopbackAuthService service{clock, identity, nasPage};
};

TEST_F(OidcSignInTest, TheNasVerdictCompletesTheSignIn)
{
    nasPage.setSession(Json{{"status", "ok"}, {"access_token", "a1"}, {"refresh_token", "r1"}, {"role", "member"}});
    const OIDCCompletionPayload payload = runInVirtualTime(service.signIn(nas.baseUrl()), clock);
    EXPECT_EQ(payload.status, OIDCCompletionStatus::ok);
    EXPECT_EQ(payload.accessToken, QStringLiteral("a1"));
    EXPECT_EQ(payload.refreshToken, QStringLiteral("r1"));

    const QUrl opened = nasPage.opened().at(0);
    EXPECT_EQ(opened.path(), QStringLiteral("/api/v1/auth/oidc/login"));
    const QUrlQuery query(opened);
    // Compared fully decoded, since the callback URL travels encoded inside the query.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              nas.baseUrl() + QStringLiteral("/api/v1/auth/oidc/callback"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("install_id")), QStringLiteral("install-1"));
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("install_label")));
    // Only the length of state is checked, because its value cannot be predicted from the test.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).size(), 22);
    // otp appears only when a code is passed to signIn, as the second attempt shows.
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("otp")));
    // The listener is told to accept posts only from the NAS's own origin.
    EXPECT_EQ(nasPage.exchanges().at(0).allowedOrigin, nas.baseUrl().toUtf8());

    nasPage.setSession(Json{{"status", "pending"}});
    runInVirtualTime(service.signIn(nas.baseUrl(), QStringLiteral("654321")), clock);
    EXPECT_EQ(QUrlQuery(nasPage.opened().at(1)).queryItemValue(QStringLiteral("otp")), QStringLiteral("654321"));
}

TEST_F(OidcSignInTest, AStateMismatchOrAMissingStatusIsRefusedAndTheWaitGoesOn)
{
    // staysOpen keeps the first attempt waiting, so a second opener can replay the opened URL
    // against the same listener.
    nasPage.setPage(FakeLoginPageOpener::Page::staysOpen);
    auto attempt = startTask(service.signIn(nas.baseUrl()));
    testing::pumpRealEvents();
    const QUrl opened = nasPage.opened().at(0);

    FakeLoginPageOpener replay(nas.baseUrl());
    // The first replay posts no status, and the second has a status but a foreign state; both get
    // 403 and neither ends the attempt.
    replay.setSession(Json{{"access_token", "a1"}});
    replay.open(opened);
    replay.setSession(Json{{"status", "ok"}});
    replay.setPostedState(QStringLiteral("not-the-state-of-this"));
    replay.open(opened);
    ASSERT_TRUE(waitUntil([&] { return replay.exchanges()[0].status && replay.exchanges()[1].status; }));
    EXPECT_EQ(replay.exchanges()[0].status, 403);
    EXPECT_EQ(replay.exchanges()[1].status, 403);
    EXPECT_FALSE(attempt->done);

    // Advancing 600 virtual seconds is enough to pass the sign-in deadline.
    clock.advance(600s);
    ASSERT_TRUE(waitUntil([&] { return attempt->done; }));
    const auto timedOut = attempt->errorAs<SignInTimeoutError>();
    ASSERT_TRUE(timedOut);
    EXPECT_STREQ(timedOut->what(), "SSO sign-in timed out");
    // After the timeout the local listener is closed, so connecting to its port fails.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), QUrlQuery(opened).queryItemValue(QStringLiteral("port")).toUShort());
    EXPECT_FALSE(socket.waitForConnected(1000));
}

TEST_F(OidcSignInTest, PayloadStatusesAndTypes)
{
    // Each known status string maps to its enum value, and an unknown one falls back to error.
    const struct {
        const char *status;
        OIDCCompletionStatus expected;
    } cases[] = {
        {"ok", OIDCCompletionStatus::ok},
        {"pending", OIDCCompletionStatus::pending},
        {"totp_required", OIDCCompletionStatus::totpRequired},
        {"totp_setup_required", OIDCCompletionStatus::totpSetupRequired},
        {"error", OIDCCompletionStatus::error},
        {"something new", OIDCCompletionStatus::error},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OIDCCompletionPayload::fromJson(Json{{"status", c.status}}).status, c.expected) << c.status;
    // A missing status also gives error without throwing, while a non-string access_token or role
    // throws JsonDecodeError.
    EXPECT_EQ(OIDCCompletionPayload::fromJson(Json::object()).status, OIDCCompletionStatus::error);
    EXPECT_THROW(OIDCCompletionPayload::fromJson(Json{{"status", "ok"}, {"access_token", 5}}), JsonDecodeError);
    EXPECT_THROW(OIDCCompletionPayload::fromJson(Json{{"status", "ok"}, {"role", true}}), JsonDecodeError);
    // Only the scheme, host and port of the base survive; its path and query are replaced by the
    // callback path.
    EXPECT_EQ(buildOIDCCallbackRedirectUri(QStringLiteral("https://nas.example:8443/ignored?x=1")),
              QUrl(QStringLiteral("https://nas.example:8443/api/v1/auth/oidc/callback")));
}

TEST_F(OidcSignInTest, TheSignInButtonFollowsTheNasDeviceInformation)
{
    const auto info = [&] { return runInVirtualTime(fetchSsoLoginInfo(clock, nas.baseUrl()), clock); };
    // With no scripted reply the offer is disabled.
    EXPECT_EQ(info(), SsoLoginInfo::disabled());

    nas.answerNext("GET", "/api/v1/device/info", FakeReply{200, R"({"sso":{"enabled":true,"display_name":"Acme ID"}})"});
    EXPECT_EQ(info(), (SsoLoginInfo{true, QStringLiteral("Acme ID")}));
    nas.answerNext("GET", "/api/v1/device/info", FakeReply{200, R"({"sso":{}})"});
    EXPECT_EQ(info(), (SsoLoginInfo{false, QString()}));
    // A 500, even with an enabled body, and an unreachable address both give disabled, so a failed
    // fetch never shows the button.
    nas.answerNext("GET", "/api/v1/device/info", FakeReply{500, R"({"sso":{"enabled":true}})"});
    EXPECT_EQ(info(), SsoLoginInfo::disabled());
    EXPECT_EQ(runInVirtualTime(fetchSsoLoginInfo(clock, QStringLiteral("http://127.0.0.1:1")), clock),
              SsoLoginInfo::disabled());
}

TEST_F(OidcSignInTest, TheActiveNasOfferIsAskedAgainWhenTheActiveUrlChanges)
{
    Container container;
    container.override(activeUrlProvider, [](Container &) { return std::make_unique<StateNotifier<QString>>(); });
    // A virtual clock keeps the notifier's fetch off real time.
    container.override(clockProvider, [this](Container &) { return std::make_unique<testing::VirtualClock>(); });
    StateNotifier<QString> &activeUrl = container.read(activeUrlProvider);
    SsoLoginInfoNotifier &offer = container.read(ssoLoginInfoProvider);
    EXPECT_EQ(offer.value(), SsoLoginInfo::disabled());

    FakeNas withSso;
    withSso.answerNext("GET", "/api/v1/device/info", FakeReply{200, R"({"sso":{"enabled":true,"display_name":"Acme"}})"});
    activeUrl.set(withSso.baseUrl());
    // nullopt marks the fetch as under way; it becomes a value when the answer arrives.
    EXPECT_EQ(offer.value(), std::nullopt); // being asked
    ASSERT_TRUE(waitUntil([&] { return offer.value().has_value(); }));
    EXPECT_EQ(offer.value(), (SsoLoginInfo{true, QStringLiteral("Acme")}));

    // An empty URL gives disabled at once, without waiting.
    activeUrl.set(QString());
    EXPECT_EQ(offer.value(), SsoLoginInfo::disabled());
}

} // namespace
} // namespace kestrova
