/*
 * Runs the browser loopback sign-in service against a fake identity provider, a fake login page
 * and in-memory secure storage, all on virtual time. A sign-in opens the login page with a
 * loopback port and a state, and the page's post hands the session to the service. The service
 * then stores the refresh token, provider key and user, and announces the user. Later calls renew
 * the ID token from the stored refresh token. A second service built on the same storage restores
 * what the first kept. The tests cover restores, renewals, refused callbacks, time-outs, sign-out,
 * phone re-confirmation, profile updates, custom tokens and refused SDK sign-ins.
 */
#include "cloud/fake_identity_provider.h"
#include "core/http/http_client.h"
#include "core/identity/browser_loopback_auth_service.h"
#include "core/identity/browser_sign_in_errors.h"
#include "core/utils/browser_only.h"
#include "support/fake_login_page_opener.h"
#include "support/qt_printers.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeIdentityProvider;
using testing::FakeLoginPageOpener;
using testing::pumpRealEvents;
using testing::runInVirtualTime;
using testing::startTask;
using testing::VirtualClock;
using testing::waitUntil;

// The fake login page's URL and its origin; the service's cross-origin answers must name this
// origin.
const QString loginPage = QStringLiteral("http://127.0.0.1:4010/login");
const QString loginOrigin = QStringLiteral("http://127.0.0.1:4010");

// Blocks for up to a second trying to connect; true means something still listens on that loopback
// port.
bool portOpen(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

// Reads the callback port from the opened page's query; a missing item gives 0.
quint16 portOf(const QUrl &opened)
{
    return static_cast<quint16>(QUrlQuery(opened).queryItemValue(QStringLiteral("port")).toUInt());
}

// The service over in-memory secure storage, the fake identity provider and
// the fake login page, on virtual time.
class BrowserLoopbackAuthServiceTest : public ::testing::Test {
protected:
    // The service is built in the constructor body, after every member it borrows has been
    // initialised.
    BrowserLoopbackAuthServiceTest() { service = makeService(); }

    // Each call makes a service with a fresh HTTP client over the same storage wrapper, provider
    // and page. Replacing the fixture's service therefore acts as a restart that keeps only what
    // was stored.
    std::unique_ptr<BrowserLoopbackAuthService> makeService()
    {
        BrowserLoopbackAuthService::Settings settings;
        settings.loginOrigin = QUrl(loginPage);
        settings.secureTokenBaseUrl = idp.baseUrl();
        settings.identityToolkitBaseUrl = idp.baseUrl();
        return std::make_unique<BrowserLoopbackAuthService>(clock, *storageWrapper, opener, HttpClient::create(clock),
                                                            settings);
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runInVirtualTime(std::move(task), clock);
    }

    // Signs the user in at the provider, makes the page post that session with an email, and runs
    // a whole browser sign-in.
    FakeIdentityProvider::Session signIn(const std::string &uid = "uid-1")
    {
        const auto session = idp.signIn(uid);
        opener.setSession(FakeIdentityProvider::callbackFor(session, "ada@example.com"));
        run(service->signInWithBrowser());
        return session;
    }

    // Gives nullopt when the key is absent, so an absent value is told apart from a stored empty
    // one.
    std::optional<QString> stored(const QString &key) const
    {
        const auto &values = storage.backend->values();
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }

    VirtualClock clock;
    testing::TestSecureStorage storage;
    // Declared after storage, because the wrapper is made from it during member initialisation.
    std::unique_ptr<RefusalRememberingStorage> storageWrapper = storage.makeWrapper();
    FakeIdentityProvider idp;
    FakeLoginPageOpener opener{loginOrigin};
    std::unique_ptr<BrowserLoopbackAuthService> service;
};

TEST_F(BrowserLoopbackAuthServiceTest, ABrowserSignInKeepsTheSessionAndAnnouncesTheUser)
{
    QSignalSpy announced(service.get(), &FirebaseAuthService::authStateChanged);
    const auto session = idp.signIn("uid-1");
    opener.setSession(FakeIdentityProvider::callbackFor(session, "ada@example.com"));
    const FirebaseAuthCredential credential = run(service->signInWithBrowser());

    ASSERT_TRUE(credential.user);
    EXPECT_EQ(credential.user->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(credential.user->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(credential.user->photoUrl, std::nullopt);
    ASSERT_EQ(announced.count(), 1);

    // The login page was opened with the callback's port and a fresh state.
    ASSERT_EQ(opener.opened().size(), 1);
    const QUrl opened = opener.opened()[0];
    EXPECT_EQ(opened.adjusted(QUrl::RemoveQuery), QUrl(loginPage));
    const QString state = QUrlQuery(opened).queryItemValue(QStringLiteral("state"));
    // Twenty-two characters with no =, + or / fits an unpadded URL-safe base64 encoding, as 16
    // bytes would give.
    EXPECT_EQ(state.size(), 22);
    EXPECT_FALSE(state.contains(QLatin1Char('=')) || state.contains(QLatin1Char('+')) || state.contains(QLatin1Char('/')));
    // A plain sign-in sends no purpose; the phone re-confirmation below sends one.
    EXPECT_FALSE(QUrlQuery(opened).hasQueryItem(QStringLiteral("purpose")));
    // The page's preflight and post were answered for its origin; the page may read the answer after the
    // service has taken the session.
    ASSERT_EQ(opener.exchanges().size(), 1u);
    // The page's status stays 0 until it has read the answer, which may happen after the sign-in
    // task has returned.
    ASSERT_TRUE(waitUntil([&] { return opener.exchanges()[0].status != 0; }));
    EXPECT_EQ(opener.exchanges()[0].preflightStatus, 204);
    EXPECT_EQ(opener.exchanges()[0].allowedOrigin, loginOrigin.toUtf8());
    EXPECT_EQ(opener.exchanges()[0].status, 200);
    EXPECT_EQ(opener.exchanges()[0].body, R"({"ok":true})");
    // The attempt's server is closed.
    EXPECT_FALSE(portOpen(portOf(opened)));

    // Each key holds what the sign-in brought: the provider's refresh token, its API key, and the
    // user as JSON with unknown fields set to null.
    EXPECT_EQ(stored(BrowserLoopbackAuthService::refreshTokenKey), QString::fromStdString(session.refreshToken));
    EXPECT_EQ(stored(BrowserLoopbackAuthService::apiKeyKey), QString::fromLatin1(FakeIdentityProvider::apiKey));
    EXPECT_EQ(stored(BrowserLoopbackAuthService::userKey),
              QStringLiteral(R"({"uid":"uid-1","email":"ada@example.com","phoneNumber":null,"displayName":null,"photoUrl":null})"));
    EXPECT_EQ(run(service->getIdToken()), QString::fromStdString(session.idToken));
    // The token from the sign-in itself is used, so no renewal was needed.
    EXPECT_EQ(idp.renewals(), 0);
}

TEST_F(BrowserLoopbackAuthServiceTest, TheSessionIsRestoredByANewServiceThroughARenewal)
{
    const auto session = signIn();
    // A new service over the same storage holds no ID token, so restoring the user takes one
    // renewal with the stored refresh token.
    service = makeService();
    const auto user = run(service->getCurrentUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(user->email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(idp.renewals(), 1);
    EXPECT_EQ(idp.renewalBodies()[0], "grant_type=refresh_token&refresh_token=" + session.refreshToken);
    // The renewed token is cached and the rotated refresh token kept.
    const auto token = run(service->getIdToken());
    ASSERT_TRUE(token);
    EXPECT_EQ(idp.uidOf(token->toStdString()), "uid-1");
    // The renewal rotated the refresh token and the new one replaced the stored one. The cached ID
    // token needs no second renewal.
    EXPECT_NE(stored(BrowserLoopbackAuthService::refreshTokenKey), QString::fromStdString(session.refreshToken));
    EXPECT_EQ(idp.renewals(), 1);
}

TEST_F(BrowserLoopbackAuthServiceTest, TheIdTokenIsRenewedWhenItsTimeHasCome)
{
    signIn();
    // Each row sets the lifetime the next renewal returns, and how long the token it brings is
    // then trusted. The pairs fit trusting until 300 s before expiry with a 60 s floor: 3600 gives
    // 3300 s, 400 gives 100 s and 200 gives 60 s. A lifetime that is not a number falls back to
    // 3300 s.
    const struct {
        Json expiresIn;
        std::chrono::seconds trusted;
    } cases[] = {
        {"3600", 3300s}, {"200", 60s}, {"400", 100s}, {"not a number", 3300s}, {3600, 3300s},
    };
    // A fresh sign-in is trusted for 3300 s.
    std::chrono::seconds trusted = 3300s;
    int renewals = 0;
    // One second short of the current trust, nothing is renewed; at the boundary, exactly one
    // renewal runs. The row's lifetime then sets the next boundary, so after the 400 row the next
    // pass checks at 99 s and 100 s.
    for (const auto &c : cases) {
        idp.setExpiresIn(c.expiresIn);
        clock.advance(trusted - 1s);
        run(service->getIdToken());
        EXPECT_EQ(idp.renewals(), renewals) << c.expiresIn.dump();
        clock.advance(1s);
        const auto renewed = run(service->getIdToken());
        ASSERT_TRUE(renewed);
        EXPECT_EQ(idp.renewals(), ++renewals) << c.expiresIn.dump();
        trusted = c.trusted;
    }
}

TEST_F(BrowserLoopbackAuthServiceTest, ARefusedRenewalGivesNoTokenAndKeepsTheRefreshToken)
{
    signIn();
    const auto refresh = stored(BrowserLoopbackAuthService::refreshTokenKey);
    idp.setRenewalStatus(400);
    // 3300 s is where a fresh sign-in's token falls due for renewal.
    clock.advance(3300s);
    EXPECT_EQ(run(service->getIdToken()), std::nullopt);
    // A refused renewal leaves the stored refresh token in place.
    EXPECT_EQ(stored(BrowserLoopbackAuthService::refreshTokenKey), refresh);
    // A stored user whose session cannot be renewed is not brought back.
    service = makeService();
    EXPECT_EQ(run(service->getCurrentUser()), std::nullopt);
}

TEST_F(BrowserLoopbackAuthServiceTest, ANewerAttemptFailsTheOlderOneAndClosesItsServer)
{
    // The page opens but never posts, so the first attempt keeps waiting with its server
    // listening.
    opener.setPage(FakeLoginPageOpener::Page::staysOpen);
    auto first = startTask(service->signInWithBrowser());
    pumpRealEvents();
    ASSERT_EQ(opener.opened().size(), 1);
    const quint16 firstPort = portOf(opener.opened()[0]);
    EXPECT_TRUE(portOpen(firstPort));

    opener.setPage(FakeLoginPageOpener::Page::posts);
    opener.setSession(FakeIdentityProvider::callbackFor(idp.signIn("uid-2")));
    // Starting a second attempt ends the first with BrowserSignInRestarted and closes its port,
    // while the second attempt completes for the other user.
    auto second = startTask(service->signInWithBrowser());
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(first->errorAs<BrowserSignInRestarted>());
    EXPECT_FALSE(portOpen(firstPort));

    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    ASSERT_TRUE(second->value);
    EXPECT_EQ(second->value->user->uid, QStringLiteral("uid-2"));
}

TEST_F(BrowserLoopbackAuthServiceTest, IncompleteOrForeignCallbacksAreRefusedAndTheWaitEndsAfterTenMinutes)
{
    const auto session = idp.signIn("uid-1");
    // Three callbacks, each broken in one way: no uid, an empty uid, and an API key that is a
    // number.
    Json withoutUid = FakeIdentityProvider::callbackFor(session);
    withoutUid.erase("uid");
    Json emptyUid = FakeIdentityProvider::callbackFor(session);
    emptyUid["uid"] = "";
    Json numericKey = FakeIdentityProvider::callbackFor(session);
    numericKey["apiKey"] = 7;

    opener.setPage(FakeLoginPageOpener::Page::staysOpen);
    auto attempt = startTask(service->signInWithBrowser());
    pumpRealEvents();
    const QUrl opened = opener.opened()[0];
    // Replays the page against the same attempt with bad callbacks.
    FakeLoginPageOpener replay(loginOrigin);
    for (const Json &callback : {withoutUid, emptyUid, numericKey}) {
        replay.setSession(callback);
        replay.open(opened);
    }
    replay.setSession(FakeIdentityProvider::callbackFor(session));
    // A well-formed callback whose state has the right length but is not the attempt's.
    replay.setPostedState(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"));
    replay.open(opened);
    // Waits until every replayed exchange has a status; each must be 403, and the attempt must
    // keep waiting.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(replay.exchanges().begin(), replay.exchanges().end(), [](const auto &e) { return e.status; });
    }));
    for (const auto &exchange : replay.exchanges())
        EXPECT_EQ(exchange.status, 403);
    EXPECT_FALSE(attempt->done);

    // The wait lasts ten minutes: 1 ms short of that it is still running. At 600 s it fails with
    // the time-out, closes its server and stores nothing.
    clock.advance(600s - 1ms);
    EXPECT_FALSE(attempt->done);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return attempt->done; }));
    const auto timedOut = attempt->errorAs<SignInTimeoutError>();
    ASSERT_TRUE(timedOut);
    EXPECT_STREQ(timedOut->what(), "Browser sign-in timed out");
    EXPECT_FALSE(portOpen(portOf(opened)));
    EXPECT_FALSE(stored(BrowserLoopbackAuthService::refreshTokenKey));
}

TEST_F(BrowserLoopbackAuthServiceTest, ABrowserThatCannotOpenFailsTheSignIn)
{
    opener.setPage(FakeLoginPageOpener::Page::cannotOpen);
    // The open failure surfaces as BrowserOpenError from the sign-in itself, and nothing is
    // stored.
    try {
        run(service->signInWithBrowser());
        FAIL() << "the sign-in did not fail";
    } catch (const BrowserOpenError &error) {
        EXPECT_STREQ(error.what(), "Could not open the browser for sign-in");
    }
    EXPECT_TRUE(storage.backend->values().isEmpty());
}

TEST_F(BrowserLoopbackAuthServiceTest, SignOutForgetsTheSessionEvenWhileARestoreRuns)
{
    signIn();
    service = makeService();
    QSignalSpy announced(service.get(), &FirebaseAuthService::authStateChanged);
    // The restore needs a renewal, so it is still pending when the sign-out runs.
    auto restore = startTask(service->getCurrentUser());
    EXPECT_FALSE(restore->done); // waiting for the renewal
    run(service->signOut());
    ASSERT_TRUE(waitUntil([&] { return restore->done; }));
    ASSERT_TRUE(restore->value);
    // Once the sign-out has happened, the restore ends with no user rather than with an error.
    EXPECT_EQ(*restore->value, std::nullopt);
    // After one sign-out the epoch reads 1.
    EXPECT_EQ(service->signOutEpoch(), 1u);
    // The renewal that finished late stored nothing back.
    pumpRealEvents();
    EXPECT_TRUE(storage.backend->values().isEmpty());
    // Only the sign-out is announced, and it announces an empty user.
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].value<std::optional<FirebaseAuthUser>>(), std::nullopt);
    EXPECT_EQ(run(service->getIdToken()), std::nullopt);
}

TEST_F(BrowserLoopbackAuthServiceTest, APhoneReconfirmationMustComeBackWithTheSameAccount)
{
    signIn("uid-1");
    const auto before = storage.backend->values();
    // The re-confirmation comes back signed in as a different account.
    opener.setSession(FakeIdentityProvider::callbackFor(idp.signIn("uid-other")));
    try {
        run(service->reauthenticateWithBrowserPhone(QStringLiteral("uid-1")));
        FAIL() << "another account was accepted";
    } catch (const PhoneReauthException &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("That phone belongs to a different Kestrova account. Use the phone number on this account."));
    }
    // The refused re-confirmation changes no stored value.
    EXPECT_EQ(storage.backend->values(), before);
    // The page was opened with purpose=phone-reauth.
    EXPECT_EQ(QUrlQuery(opener.opened().last()).queryItemValue(QStringLiteral("purpose")), QStringLiteral("phone-reauth"));

    const auto again = idp.signIn("uid-1");
    opener.setSession(FakeIdentityProvider::callbackFor(again));
    // With the same uid the re-confirmation succeeds and stores the new session's refresh token.
    const auto credential = run(service->reauthenticateWithBrowserPhone(QStringLiteral("uid-1")));
    EXPECT_EQ(credential.user->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(stored(BrowserLoopbackAuthService::refreshTokenKey), QString::fromStdString(again.refreshToken));
}

TEST_F(BrowserLoopbackAuthServiceTest, AProfileUpdateChangesTheLocalCopyAndTellsTheProvider)
{
    const auto session = signIn();
    // The local user changes and is stored at once; the provider's update may arrive later, hence
    // the wait below.
    run(service->updateProfile(QStringLiteral("Ada L."), QStringLiteral("ada@lovelace.org")));
    const auto user = run(service->getCurrentUser());
    EXPECT_EQ(user->displayName, QStringLiteral("Ada L."));
    EXPECT_EQ(user->email, QStringLiteral("ada@lovelace.org"));
    EXPECT_TRUE(stored(BrowserLoopbackAuthService::userKey)->contains(QStringLiteral("\"displayName\":\"Ada L.\"")));
    ASSERT_TRUE(waitUntil([&] { return idp.profileUpdates().size() == 1; }));
    // The provider update carries the stored API key and the sign-in's ID token, together with the
    // new name and email.
    EXPECT_EQ(idp.profileUpdates()[0].key, FakeIdentityProvider::apiKey);
    EXPECT_EQ(idp.profileUpdates()[0].body,
              (Json{{"idToken", session.idToken}, {"displayName", "Ada L."}, {"email", "ada@lovelace.org"}}));
}

// The SMS-code service's custom token becomes a session of its own, kept as
// a browser session is, with the account's phone from the provider.
TEST_F(BrowserLoopbackAuthServiceTest, ACustomTokenIsExchangedForASessionOfItsOwn)
{
    // Returns the CustomTokenSignInError message, or not refused if the task succeeds.
    const auto refusal = [&](QCoro::Task<FirebaseAuthCredential> task) -> std::string {
        try {
            run(std::move(task));
        } catch (const CustomTokenSignInError &error) {
            return error.what();
        }
        return "not refused";
    };
    // Before any sign-in no provider key is stored, so the exchange is refused.
    EXPECT_EQ(refusal(service->signInWithCustomToken(QString::fromStdString(idp.mintCustomToken("uid-1")))),
              "No identity provider key is stored; sign in with the browser first");

    const auto browserSession = signIn();
    QSignalSpy announced(service.get(), &FirebaseAuthService::authStateChanged);
    // A forged token is refused without announcing anything or touching the browser session.
    EXPECT_EQ(refusal(service->signInWithCustomToken(QStringLiteral("forged"))),
              "The identity provider refused the custom token");
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(stored(BrowserLoopbackAuthService::refreshTokenKey), QString::fromStdString(browserSession.refreshToken));

    // Links a phone at the provider, so the exchanged session's user carries it.
    idp.linkPhone("uid-1", "+15550100");
    const FirebaseAuthCredential credential =
        run(service->signInWithCustomToken(QString::fromStdString(idp.mintCustomToken("uid-1"))));
    ASSERT_TRUE(credential.user);
    EXPECT_EQ(credential.user->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(credential.user->phoneNumber, QStringLiteral("+15550100"));
    EXPECT_EQ(announced.count(), 1);
    const std::optional<QString> refresh = stored(BrowserLoopbackAuthService::refreshTokenKey);
    ASSERT_TRUE(refresh);
    // The exchanged session has a refresh token of its own, which replaced the browser one.
    EXPECT_NE(*refresh, QString::fromStdString(browserSession.refreshToken));
    EXPECT_TRUE(stored(BrowserLoopbackAuthService::userKey)->contains(QStringLiteral("+15550100")));

    // A new service on the same storage restores the exchanged session.
    service = makeService();
    const auto restored = run(service->getCurrentUser());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->phoneNumber, QStringLiteral("+15550100"));
    // The restored service's ID token names a user at the provider, which shows that the new
    // refresh token worked.
    EXPECT_TRUE(idp.uidOf(run(service->getIdToken())->toStdString())) << "renewed with the new refresh token";
}

TEST_F(BrowserLoopbackAuthServiceTest, SdkSignInsAreRefusedOnTheDesktop)
{
    EXPECT_TRUE(service->usesBrowserSignIn());
    const auto refusal = [&](QCoro::Task<FirebaseAuthCredential> task) -> std::string {
        try {
            run(std::move(task));
        } catch (const UnsupportedOperationError &error) {
            return error.what();
        }
        return "not refused";
    };
    EXPECT_EQ(refusal(service->signInWithGoogle()), "Use signInWithBrowser on desktop");
    // Email and password sign-in is refused as well, with whatever message its
    // UnsupportedOperationError carries.
    EXPECT_NE(refusal(service->signInWithEmailAndPassword(QStringLiteral("a@b.c"), QStringLiteral("secret"))),
              "not refused");
}

} // namespace
} // namespace kestrova
