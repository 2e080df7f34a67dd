// The sign-in state machine against the test NAS on loopback, with a scripted
// cloud identity, the account card in memory and the real connection manager.

#include "core/api/active_nas_token_store.h"
#include "core/device/device_connectivity.h"
#include "core/identity/user_namespace.h"
#include "features/auth/auth_repository.h"
#include "core/account/device_registry.h"
#include "features/settings/settings_repository.h"
#include "support/virtual_time_task.h"
#include "core/connection/connection_manager.h"
#include "core/identity/firebase_tokens.h"
#include "core/identity/local_identity_guard.h"
#include "core/identity/local_identity_wipes.h"
#include "core/identity/sign_out_steps.h"
#include "features/auth/auth_controller.h"
#include "nas/fake_nas.h"
#include "platform/state/container.h"
#include "support/fake_firebase_auth.h"
#include "support/memory_account_card_store.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "support/wifi_connectivity.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeNas;
using testing::reportWifi;
using testing::runTask;
using testing::waitUntil;

// The fake NAS's discovery identity and every card entry share this id, so the manager's profile,
// the card and the NAS all refer to one device.
const QString deviceId = QStringLiteral("nas-1");

// A cloud identity whose ID tokens count up, so that every renewal is a change.
class CountingFirebaseAuth : public testing::FakeFirebaseAuth {
public:
    CountingFirebaseAuth()
    {
        // issued is incremented before formatting, so the tokens go "uid-1-token-1",
        // "uid-1-token-2" and so on, and each renewal differs from the last.
        setIssuer([this](const QString &uid) { return std::optional<QString>(uid + QStringLiteral("-token-%1").arg(++issued)); });
    }
    // The name is set on every user that getCurrentUser returns; nullopt leaves that user with no
    // display name.
    void name(std::optional<QString> displayName) { _displayName = std::move(displayName); }
    // Token requests wait for `renewalEnds`, then bring none.
    void setSlowTokens(std::shared_ptr<Completion> renewalEnds) { _slow = std::move(renewalEnds); }
    // With a slow completion set, every request waits for it and then gives no token, whatever the
    // issuer would give; otherwise the base class answers.
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        if (_slow) {
            co_await Completion::wait(_slow);
            co_return std::nullopt;
        }
        co_return co_await FakeFirebaseAuth::getIdToken();
    }
    // The display name is overwritten only when the base returns a user, so a signed-out cloud
    // still gives nullopt.
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override
    {
        std::optional<FirebaseAuthUser> user = co_await FakeFirebaseAuth::getCurrentUser();
        if (user)
            user->displayName = _displayName;
        co_return user;
    }
    // Counts tokens issued so far; it is public so tests can read it.
    int issued = 0;

private:
    std::optional<QString> _displayName;
    std::shared_ptr<Completion> _slow;
};

// Each test gets a fake NAS on loopback, wifi reported, the counting cloud identity and a memory
// card store, with raw pointers kept so tests can drive them.
class AuthControllerTest : public ::testing::Test {
protected:
    AuthControllerTest()
    {
        nas.discovery().setIdentity(testing::FakeNasIdentity::withId(deviceId.toStdString()));
        storage.installIn(container);
        reportWifi(container);
        container.override(firebaseAuthServiceProvider, [this](Container &) {
            auto made = std::make_unique<CountingFirebaseAuth>();
            // The pointer stays valid only while the container owns the object, that is, until
            // dispose in the destructor.
            cloud = made.get();
            return std::unique_ptr<FirebaseAuthService>(std::move(made));
        });
        container.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<testing::MemoryAccountCardStore>();
            card = made.get();
            return std::unique_ptr<AccountCardStore>(std::move(made));
        });
        // Reading the providers here builds them, so cloud and card are non-null before any test
        // body runs.
        container.read(firebaseAuthServiceProvider);
        container.read(firebaseTokenProvider);
        container.read(accountCardStoreProvider);
    }
    // Time moves only when the test says (the default clock is the real one,
    // as the connection manager's checks on loopback need).
    void useVirtualTime()
    {
        // Reading the provider at once builds the VirtualClock, so clock is set before a test
        // calls advance; tests call this first.
        container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<testing::VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        container.read(clockProvider);
    }
    // The connection manager's last probes on loopback end before the clock
    // they hold goes with the container.
    ~AuthControllerTest() override
    {
        // The 150 ms of real events lets loopback probes end before the clock they hold is
        // disposed with the container.
        testing::pumpRealEvents(150ms);
        container.dispose();
    }

    CardNasEntry entryAt(int port) const
    {
        CardNasEntry entry;
        entry.deviceId = deviceId;
        entry.name = QStringLiteral("Home");
        entry.role = QStringLiteral("admin");
        entry.lan.ips = {QStringLiteral("127.0.0.1")};
        entry.lan.port = port;
        return entry;
    }
    ConnectionManager &manager() { return container.read(connectionManagerProvider); }
    // The NAS becomes the active connection, as discovery leaves it.
    void connectToNas()
    {
        // The manager is configured from the entry's profile, and the wait ends when activeUrl
        // turns non-empty, which means a route to the NAS is live.
        runTask(manager().configure(entryAt(nas.port()).toConnectionProfile()));
        ASSERT_TRUE(waitUntil([&] { return !manager().activeUrl().isEmpty(); }));
    }
    AuthController &auth() { return container.read(authControllerProvider); }
    // Waits until the status leaves loading; on timeout it records a failure and still returns
    // whatever status is current.
    AuthStatus settledStatus()
    {
        EXPECT_TRUE(waitUntil([&] { return auth().state().status != AuthStatus::loading; }));
        return auth().state().status;
    }

    FakeNas nas;
    testing::TestSecureStorage storage;
    Container container;
    // Stays null unless useVirtualTime has run.
    testing::VirtualClock *clock = nullptr;
    CountingFirebaseAuth *cloud = nullptr;
    testing::MemoryAccountCardStore *card = nullptr;
};

TEST_F(AuthControllerTest, WithoutACloudSessionTheStatusSettlesSignedOutAndNoNasIsAsked)
{
    // The cloud is never signed in, so there is no ID token and the recognize path must stay
    // unrequested.
    connectToNas();
    EXPECT_EQ(settledStatus(), AuthStatus::unauthenticated);
    EXPECT_TRUE(nas.seen(AuthRepository::recognizePath).empty());
}

// What the active NAS answers decides the status.
TEST_F(AuthControllerTest, TheActiveNassAnswerSettlesTheStatus)
{
    // Each case pairs a NAS recognition result and the names known on the NAS and in the cloud
    // with the status and names they must produce.
    struct Case {
        const char *name;
        FakeNas::Recognition recognition;
        QString nasName;
        std::optional<QString> cloudName;
        AuthStatus expected;
        QString firstName;
        QString lastName;
    };
    // A NAS name splits at its first space ("Ada King Lovelace" gives "Ada" and "King Lovelace"),
    // a cloud-only name becomes the first name with an empty last name, and a member with no name
    // needs a profile.
    const Case cases[] = {
        {"member with a NAS name", FakeNas::Recognition::found, QStringLiteral("Ada King Lovelace"), std::nullopt,
         AuthStatus::fullyAuthenticated, QStringLiteral("Ada"), QStringLiteral("King Lovelace")},
        {"member named only in the cloud", FakeNas::Recognition::found, QString(), QStringLiteral("Grace"),
         AuthStatus::fullyAuthenticated, QStringLiteral("Grace"), QString()},
        {"member without any name", FakeNas::Recognition::found, QString(), std::nullopt, AuthStatus::needsProfile,
         QString(), QString()},
        {"two-factor set-up first", FakeNas::Recognition::totpSetupRequired, QString(), std::nullopt,
         AuthStatus::totpSetupRequired, QString(), QString()},
        {"two-factor code first", FakeNas::Recognition::totpRequired, QString(), std::nullopt, AuthStatus::totpRequired,
         QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case builds its own NAS, storage and container, so recognition and profile state
        // cannot carry from one case into the next.
        FakeNas fresh;
        fresh.discovery().setIdentity(testing::FakeNasIdentity::withId(deviceId.toStdString()));
        fresh.setRecognition(c.recognition);
        fresh.setProfile(c.nasName, QStringLiteral("ada@example.com"));
        testing::TestSecureStorage scopedStorage;
        Container scoped;
        scopedStorage.installIn(scoped);
        reportWifi(scoped);
        // The lambda captures c by reference; scoped is disposed at the end of the same iteration,
        // while c still exists.
        scoped.override(firebaseAuthServiceProvider, [&c](Container &) {
            auto made = std::make_unique<CountingFirebaseAuth>();
            made->name(c.cloudName);
            made->signIn(QStringLiteral("uid-1"));
            return std::unique_ptr<FirebaseAuthService>(std::move(made));
        });
        scoped.override(accountCardStoreProvider,
                        [](Container &) { return std::make_unique<testing::MemoryAccountCardStore>(); });
        runTask(scoped.read(connectionManagerProvider).configure(entryAt(fresh.port()).toConnectionProfile()));
        ASSERT_TRUE(waitUntil([&] { return !scoped.read(connectionManagerProvider).activeUrl().isEmpty(); }));

        AuthController &controller = scoped.read(authControllerProvider);
        // On failure the status is printed as its integer value.
        ASSERT_TRUE(waitUntil([&] { return controller.state().status == c.expected; }))
            << static_cast<int>(controller.state().status);
        if (c.expected == AuthStatus::fullyAuthenticated) {
            EXPECT_EQ(controller.state().firstName, c.firstName);
            EXPECT_EQ(controller.state().lastName, c.lastName);
            EXPECT_EQ(controller.state().email, QStringLiteral("ada@example.com"));
        }
        if (c.cloudName) {
            // When the cloud has a name, the NAS's profile must end up with it as display_name.
            EXPECT_EQ(fresh.profile()["display_name"], c.cloudName->toStdString()) << "the NAS learns the cloud name";
        }
        // A TOTP token is held exactly when the status is one of the two two-factor gates.
        const bool gated = c.expected == AuthStatus::totpRequired || c.expected == AuthStatus::totpSetupRequired;
        EXPECT_EQ(controller.state().totpToken.has_value(), gated);
        testing::pumpRealEvents(150ms);
        // Pumping and then disposing scoped ends its loopback traffic before fresh and
        // scopedStorage are destroyed.
        scoped.dispose();
    }
}

TEST_F(AuthControllerTest, ARunMadeStaleByATokenChangeNeverTouchesTheState)
{
    cloud->signIn(QStringLiteral("uid-1"));
    nas.setProfile(QStringLiteral("Old Answer"), QStringLiteral("a@example.com"));
    nas.setRecognition(FakeNas::Recognition::totpRequired);
    // Recognition requests are held unanswered until releaseRecognitions, so a second run can
    // start while the first still waits.
    nas.holdRecognitions();
    connectToNas();
    // Reading the controller starts the first sign-in run.
    auth();
    ASSERT_TRUE(waitUntil([&] { return nas.recognitions() >= 1; }));
    // The first run's token is a member's; the next token meets a gate.
    const Json first = *json::parse(nas.seen(AuthRepository::recognizePath).at(0).body);
    // Only the first run's token is answered as a member; any other token still meets the
    // totpRequired gate set above.
    nas.setRecognition(json::text(first["id_token"].get<std::string>()), FakeNas::Recognition::found);

    // The token changes while the NAS is still answering the first run.
    runTask(container.read(firebaseTokenProvider).refreshToken());
    ASSERT_TRUE(waitUntil([&] { return nas.recognitions() >= 2; }));
    nas.releaseRecognitions();

    ASSERT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::totpRequired; }));
    // The extra 200 ms gives any late answer from the stale run time to arrive before the status
    // is checked again.
    testing::pumpRealEvents(200ms);
    EXPECT_EQ(auth().state().status, AuthStatus::totpRequired);
    // The first run's "found" answer would lead on to reading /api/v1/me; no request there shows
    // the stale run stopped.
    EXPECT_TRUE(nas.seen("/api/v1/me").empty()) << "the stale run must not go on to read the profile";
}

// A non-member answer from the profile's own NAS removes it from the card,
// unless a claim runs: then the answer may predate the claim.
TEST_F(AuthControllerTest, ANonMemberAnswerIsIgnoredWhileAClaimRuns)
{
    CardProfile named;
    named.displayName = QStringLiteral("Ada Lovelace");
    // The claiming case runs first; each pass resets the card, recognition, profile and sign-in so
    // the passes do not depend on each other.
    for (const bool claiming : {true, false}) {
        SCOPED_TRACE(claiming ? "claim running" : "no claim");
        card->card = AccountCard(named, {entryAt(nas.port())}, deviceId);
        nas.setRecognition(FakeNas::Recognition::found);
        nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
        cloud->signIn(QStringLiteral("uid-1"));
        connectToNas();
        ASSERT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::fullyAuthenticated; }));

        // From here the NAS answers that the user is not a member, and syncFromNasSession asks it
        // again.
        nas.setRecognition(FakeNas::Recognition::notMember);
        if (claiming)
            auth().beginClaim();
        runTask(auth().syncFromNasSession());
        if (claiming) {
            EXPECT_EQ(auth().state().status, AuthStatus::fullyAuthenticated);
            // The claim keeps the status, yet recognized() reports that the last answer did not
            // recognise the user.
            EXPECT_FALSE(auth().recognized());
            EXPECT_TRUE(card->card->entry(deviceId)) << "the NAS stays on the card";
            // The claim is ended so the next pass starts without one.
            auth().endClaim();
        } else {
            EXPECT_FALSE(card->card->entry(deviceId));
            EXPECT_EQ(auth().state().status, AuthStatus::firebaseOnly) << "no NAS left, but a name on the card";
        }
    }
}

TEST_F(AuthControllerTest, WithoutALiveRouteACachedSessionSignsInWithoutAskingAnyNas)
{
    // The FakeNas is destroyed when the lambda returns, leaving its port with nothing listening.
    const int closedPort = [] {
        FakeNas gone;
        return gone.port();
    }();
    runTask(manager().configure(entryAt(closedPort).toConnectionProfile()));
    // The saved pair is the cached session; with no live route, the status must come from it
    // alone.
    runTask(container.read(tokenStoreProvider).save(QStringLiteral("cached-access"), QStringLiteral("cached-refresh")));
    cloud->signIn(QStringLiteral("uid-1"));

    EXPECT_EQ(settledStatus(), AuthStatus::fullyAuthenticated);
    EXPECT_TRUE(manager().activeUrl().isEmpty());
    // seen() without a path lists every request the fixture NAS received, so it stays empty.
    EXPECT_TRUE(nas.seen().empty());
}

TEST_F(AuthControllerTest, WithoutACachedSessionARegisteredNasIsAdoptedAndThenRecognises)
{
    // The card lists the NAS and names deviceId, but no tokens are stored and the manager is never
    // configured by the test.
    card->card = AccountCard(std::nullopt, {entryAt(nas.port())}, deviceId);
    nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
    cloud->signIn(QStringLiteral("uid-1"));

    EXPECT_EQ(settledStatus(), AuthStatus::fullyAuthenticated);
    ASSERT_TRUE(manager().profile());
    EXPECT_EQ(manager().profile()->deviceId, deviceId);
    // Once the route is live the NAS is asked who the user is.
    ASSERT_TRUE(waitUntil([&] { return auth().state().firstName == QStringLiteral("Ada"); }));
    // Exactly one recognition request is made after the NAS is adopted.
    EXPECT_EQ(nas.recognitions(), 1);
}

// A renewal that outlasts its 6 s while the device is online keeps the splash
// only until it ends; ending without a token settles the state.
TEST_F(AuthControllerTest, ARenewalThatTimesOutWhileOnlineSettlesWhenItEndsWithoutAToken)
{
    // Virtual time is installed before anything reads the clock, and the issuer gives no token at
    // all.
    useVirtualTime();
    auto renewalEnds = std::make_shared<Completion>();
    cloud->setIssuer([](const QString &) { return std::optional<QString>(); });
    cloud->signIn(QStringLiteral("uid-1"));
    auto &tokens = container.read(firebaseTokenProvider);
    // Tokens are made slow only once the device reports online, so the timeout is taken while
    // online.
    ASSERT_TRUE(waitUntil([&] { return container.read(deviceOnlineProvider).value(); }));
    cloud->setSlowTokens(renewalEnds);

    auth();
    testing::pumpRealEvents(50ms);
    // Advancing one second past tokenRenewalLimit passes the limit without ending the slow
    // renewal.
    clock->advance(AuthController::tokenRenewalLimit + 1s);
    testing::pumpRealEvents(50ms);
    EXPECT_EQ(auth().state().status, AuthStatus::loading) << "the renewal may still bring a token";
    EXPECT_TRUE(tokens.value().isEmpty());

    // Completing the renewal lets the slow request return with no token, which settles the status.
    renewalEnds->complete();
    EXPECT_EQ(settledStatus(), AuthStatus::needsProfile);
}

// When the previous user's data cannot be cleared the sign-in stops, even
// with a session cached that would otherwise sign in at once.
TEST_F(AuthControllerTest, AnIdentityGuardFailureStopsTheSignInInsteadOfUsingTheCachedSession)
{
    // Forgetting the account card throws, so the wipe the identity guard starts fails.
    container.override(localIdentityWipesProvider, [](Container &) {
        auto wipes = std::make_unique<LocalIdentityWipes>();
        wipes->forgetAccountCard = []() -> QCoro::Task<> { throw std::runtime_error("store refused"); };
        return wipes;
    });
    // The owner stored in secure storage is another uid, so signing in as "uid-1" counts as a
    // change of user and triggers the wipe.
    storage.backend->values()[LocalIdentityGuard::ownerKey] = QStringLiteral("uid-previous");
    runTask(manager().configure(entryAt(nas.port()).toConnectionProfile()));
    // A cached session is stored so that, without the guard failure, the sign-in would succeed at
    // once.
    runTask(container.read(tokenStoreProvider).save(QStringLiteral("cached-access"), QStringLiteral("cached-refresh")));
    cloud->signIn(QStringLiteral("uid-1"));

    EXPECT_EQ(settledStatus(), AuthStatus::unauthenticated);
    ASSERT_TRUE(auth().state().signInFailure);
    // The failure text names the step that failed.
    EXPECT_TRUE(auth().state().signInFailure->contains(QStringLiteral("account card")));
    // No user namespace is opened for "uid-1".
    EXPECT_FALSE(container.read(userNamespaceProvider).currentUserId());
}

// The steps other subsystems own run at their places in the cascade: the
// encryption is locked while the user is still signed in, the screens forget
// the user's data once the state says signed out.
TEST_F(AuthControllerTest, SignOutRunsTheOtherSubsystemsStepsInTheirPlaces)
{
    // Records the status at which each step ran, the directory given to clearOpenCache and how
    // many times unmountAll ran; it is shared so the steps and the test read the same record.
    struct Seen {
        std::optional<AuthStatus> lockedAt, screensForgottenAt;
        QString openCacheDir;
        int unmounts = 0;
    };
    auto seen = std::make_shared<Seen>();
    container.override(signOutStepsProvider, [this, seen](Container &) {
        auto steps = std::make_unique<SignOutSteps>();
        // Recording the status when the lock runs shows whether it ran before or after the state
        // changed.
        steps->lockEncryption = [this, seen] { seen->lockedAt = auth().state().status; };
        steps->clearOpenCache = [seen](QString dir) -> QCoro::Task<> {
            seen->openCacheDir = dir;
            co_return;
        };
        steps->pushTokenForLogout = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("push-1"); };
        steps->unmountAll = [seen]() -> QCoro::Task<> {
            ++seen->unmounts;
            co_return;
        };
        steps->forgetWhatScreensShow = [this, seen] { seen->screensForgottenAt = auth().state().status; };
        return steps;
    });
    nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
    cloud->signIn(QStringLiteral("uid-1"));
    connectToNas();
    ASSERT_EQ(settledStatus(), AuthStatus::fullyAuthenticated);
    ASSERT_EQ(container.read(userNamespaceProvider).currentUserId(), QStringLiteral("uid-1"));

    // signOut is not awaited; the lock and the screen reset are checked right after it, so they
    // must have run within the call, while the push-token logout and the unmount are waited for.
    auth().signOut();
    EXPECT_EQ(seen->lockedAt, AuthStatus::fullyAuthenticated);
    EXPECT_EQ(seen->screensForgottenAt, AuthStatus::unauthenticated);
    ASSERT_TRUE(waitUntil([&] { return !nas.loggedOutPushTokens().empty() && seen->unmounts == 1; }));
    EXPECT_EQ(nas.loggedOutPushTokens(), std::vector<std::string>{"push-1"});
    // clearOpenCache must receive the signed-out user's directory, the one dirForUid gives for
    // "uid-1".
    EXPECT_EQ(seen->openCacheDir, container.read(userNamespaceProvider).dirForUid(QStringLiteral("uid-1")))
        << "the signed-out user's copies, not the next user's";
}

TEST_F(AuthControllerTest, CompletingAProfileWithoutANasSessionKeepsItInTheCloud)
{
    // There is no card entry and no NAS route, so there is no NAS session.
    cloud->signIn(QStringLiteral("uid-1"));
    ASSERT_EQ(settledStatus(), AuthStatus::needsProfile);

    runTask(auth().completeProfile(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("Lovelace")));
    EXPECT_EQ(auth().state().status, AuthStatus::firebaseOnly);
    EXPECT_EQ(auth().state().firstName, QStringLiteral("Ada"));
    EXPECT_EQ(auth().state().lastName, QStringLiteral("Lovelace"));
    EXPECT_EQ(auth().state().email, QStringLiteral("ada@example.com"));
    ASSERT_TRUE(card->card && card->card->profile());
    // The card's display name is the first and last names joined with one space.
    EXPECT_EQ(card->card->profile()->displayName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(card->card->profile()->email, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(nas.seen(SettingsRepository::profilePath).empty()) << "no NAS session, no NAS profile";
}

TEST_F(AuthControllerTest, CompletingAProfileWithANasSessionNamesTheUserThereUnlessTheNasRefuses)
{
    card->card = AccountCard(std::nullopt, {entryAt(nas.port())}, deviceId);
    cloud->signIn(QStringLiteral("uid-1"));
    // Waiting for one recognition as well as needsProfile makes sure the NAS session exists before
    // the profile is completed.
    ASSERT_TRUE(waitUntil([&] { return auth().state().status == AuthStatus::needsProfile && nas.recognitions() == 1; }));

    // The 500 reply answers only the next PUT, so the retry below reaches the NAS's normal
    // handling.
    nas.answerNext("PUT", SettingsRepository::profilePath, {500, R"({"error":{"code":"INTERNAL","message":"disk full"}})"});
    const AuthState before = auth().state();
    EXPECT_ANY_THROW(
        runTask(auth().completeProfile(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("Lovelace"))));
    // The whole AuthState is compared, not only the status.
    EXPECT_EQ(auth().state(), before) << "a refused NAS update changes neither names nor status";

    runTask(auth().completeProfile(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("Lovelace")));
    EXPECT_EQ(auth().state().status, AuthStatus::fullyAuthenticated);
    EXPECT_EQ(nas.profile()["display_name"], "Ada Lovelace");
    EXPECT_EQ(nas.profile()["email"], "ada@example.com");
}

TEST_F(AuthControllerTest, ResettingTheNasForgetsItsSessionAndLeavingKeepsWhoTheUserIs)
{
    card->card = AccountCard(std::nullopt, {entryAt(nas.port())}, deviceId);
    nas.setProfile(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"));
    cloud->signIn(QStringLiteral("uid-1"));
    ASSERT_TRUE(waitUntil([&] { return auth().state().firstName == QStringLiteral("Ada"); }));
    // A stored access token confirms a NAS session exists before the leave and the reset.
    ASSERT_TRUE(runTask(container.read(tokenStoreProvider).access()));

    // Leaving the NAS keeps the names and email and falls back to firebaseOnly.
    auth().handleNasLeave();
    EXPECT_EQ(auth().state().status, AuthStatus::firebaseOnly);
    EXPECT_EQ(auth().state().firstName, QStringLiteral("Ada"));
    EXPECT_EQ(auth().state().email, QStringLiteral("ada@example.com"));

    // A device reset also drops the stored tokens, the manager's profile and the registry's
    // last-known device.
    runTask(auth().handleDeviceReset(deviceId));
    EXPECT_EQ(auth().state().status, AuthStatus::firebaseOnly);
    EXPECT_FALSE(runTask(container.read(tokenStoreProvider).access())) << "the reset NAS's tokens are gone";
    EXPECT_FALSE(manager().profile());
    EXPECT_FALSE(runTask(container.read(deviceRegistryProvider).lastKnown())) << "nor is it adopted again";
}

TEST_F(AuthControllerTest, ACodeWithoutARequestIsRefusedWithoutAsking)
{
    cloud->signIn(QStringLiteral("uid-1"));
    settledStatus();
    // No code was ever requested, so the code is refused and no error, masked phone or verified
    // flag is set.
    EXPECT_FALSE(runTask(auth().verifyOtp(QStringLiteral("123456"))));
    EXPECT_FALSE(auth().lastOtpError());
    EXPECT_FALSE(auth().otpMaskedPhone());
    EXPECT_FALSE(auth().state().phoneVerified);
}

} // namespace
} // namespace kestrova
