/*
 * Tests the container's Firebase token pieces: a fresh id token request, its time limit, and a
 * notifier that publishes refreshed tokens. The fixture swaps in a virtual clock and, per test,
 * either a fake identity with a chosen token issuer or a deliberately slow identity whose answer
 * the test releases by hand. Tests then read providers from the container and drive time through
 * the clock, so the request's limit can be hit to the millisecond. Fresh requests swallow failures
 * and give none, while the notifier's refresh lets them through.
 */
#include "core/identity/firebase_tokens.h"
#include "platform/async/completion.h"
#include "platform/state/container.h"
#include "support/fake_firebase_auth.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeFirebaseAuth;
using testing::runTask;
using testing::startTask;
using testing::VirtualClock;

// A cloud identity whose token answer comes only when the test gives it.
class SlowFirebaseAuth final : public FakeFirebaseAuth {
public:
    // A user is always present, so only the token step is slow.
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override { co_return FirebaseAuthUser{"uid-slow"}; }
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        // Keeps its own reference to the shared completion for as long as the coroutine is
        // suspended on it.
        const auto answered = _answered;
        co_await Completion::wait(answered);
        // A copy: QCoro's co_return of a named value moves from it.
        co_return std::optional<QString>(_token);
    }
    void answer(QString token)
    {
        _token = std::move(token);
        // The token is set before completing, because completion resumes the waiting getIdToken
        // calls, which then read _token.
        _answered->complete();
    }

private:
    std::shared_ptr<Completion> _answered = std::make_shared<Completion>();
    QString _token;
};

class FirebaseTokensTest : public ::testing::Test {
protected:
    FirebaseTokensTest()
    {
        // Records a raw pointer to the clock when the container builds it, so tests can advance
        // it; the container keeps ownership.
        container.override(clockProvider, [this](Container &) {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        // Reading the provider builds the clock now, so clock is non-null before any test body
        // runs.
        container.read(clockProvider);
    }

    // The cloud identity of the container: the fake, signed in as "uid-1",
    // with tokens from `issuer`.
    FakeFirebaseAuth &useFakeIdentity(FakeFirebaseAuth::TokenIssuer issuer)
    {
        // fake is only set when the container builds the service; the read just below forces that,
        // so returning *fake is valid.
        container.override(firebaseAuthServiceProvider, [this, issuer](Container &) {
            auto made = std::make_unique<FakeFirebaseAuth>(QStringLiteral("uid-1"), issuer);
            fake = made.get();
            return std::unique_ptr<FirebaseAuthService>(std::move(made));
        });
        container.read(firebaseAuthServiceProvider);
        return *fake;
    }
    // Runs the container's fresh-token request to completion and returns its result.
    std::optional<QString> freshToken() { return runTask(container.read(freshFirebaseIdTokenProvider)()); }

    Container container;
    VirtualClock *clock = nullptr;
    FakeFirebaseAuth *fake = nullptr;
};

// Token issuer for the fake that derives a token from the uid, e.g. "uid-1" gives
// "id-token-of-uid-1".
std::optional<QString> tokenFor(const QString &uid)
{
    return QStringLiteral("id-token-of-") + uid;
}

TEST_F(FirebaseTokensTest, WithoutTheBrowserSignInNobodyIsSignedIn)
{
    // No identity override here, so the container's own identity service runs over empty secure
    // storage.
    testing::TestSecureStorage().installIn(container);
    FirebaseAuthService &auth = container.read(firebaseAuthServiceProvider);
    EXPECT_EQ(runTask(auth.getCurrentUser()), std::nullopt);
    EXPECT_EQ(runTask(auth.getIdToken()), std::nullopt);
    EXPECT_EQ(freshToken(), std::nullopt);
    // The published token is an empty text, not an absent value.
    EXPECT_EQ(container.read(firebaseTokenProvider).value(), QString());
}

TEST_F(FirebaseTokensTest, AFreshTokenIsTheIdentitysCurrentToken)
{
    FakeFirebaseAuth &auth = useFakeIdentity(tokenFor);
    EXPECT_EQ(freshToken(), QStringLiteral("id-token-of-uid-1"));
    // One fresh token means one token request; the getCurrentUser calls below are not counted as
    // token requests.
    EXPECT_EQ(auth.tokenRequests(), 1);
    // Asking who is signed in leaves the user in place.
    EXPECT_EQ(runTask(auth.getCurrentUser())->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(runTask(auth.getCurrentUser())->uid, QStringLiteral("uid-1"));
    EXPECT_EQ(freshToken(), QStringLiteral("id-token-of-uid-1"));
    // It does not publish the token.
    EXPECT_EQ(container.read(firebaseTokenProvider).value(), QString());
}

TEST_F(FirebaseTokensTest, NoUserAnEmptyTokenOrAFailureGiveNone)
{
    FakeFirebaseAuth &auth = useFakeIdentity(tokenFor);
    auth.signOutNow();
    // Signed out gives none; the final count of 3 shows that each of the three calls below reached
    // the identity's token request.
    EXPECT_EQ(freshToken(), std::nullopt);

    auth.signIn(QStringLiteral("uid-2"));
    // An empty token from the issuer is treated the same as no token.
    auth.setIssuer([](const QString &) { return std::optional<QString>(QString()); });
    EXPECT_EQ(freshToken(), std::nullopt);

    auth.setIssuer([](const QString &) -> std::optional<QString> { throw std::runtime_error("identity provider down"); });
    // A throwing issuer does not escape the fresh-token request; it reports none instead.
    EXPECT_EQ(freshToken(), std::nullopt);
    EXPECT_EQ(auth.tokenRequests(), 3);
}

TEST_F(FirebaseTokensTest, AnIdentityThatDoesNotAnswerWithinSixSecondsGivesNone)
{
    container.override(firebaseAuthServiceProvider, [](Container &) { return std::make_unique<SlowFirebaseAuth>(); });
    // The override builds a SlowFirebaseAuth, so the static_cast names the type that was actually
    // made.
    auto &slow = static_cast<SlowFirebaseAuth &>(container.read(firebaseAuthServiceProvider));
    FreshIdTokenRequest &request = container.read(freshFirebaseIdTokenProvider);

    auto late = startTask(request());
    // One millisecond short of freshIdTokenLimit the request is still pending; the last
    // millisecond ends it with a value of none rather than an error.
    clock->advance(freshIdTokenLimit - 1ms);
    EXPECT_FALSE(late->done);
    clock->advance(1ms);
    ASSERT_TRUE(late->done);
    EXPECT_FALSE(late->error);
    ASSERT_TRUE(late->value);
    EXPECT_EQ(*late->value, std::nullopt);

    // The answer that comes after the limit goes nowhere; a request that
    // finds it answered gets it.
    slow.answer(QStringLiteral("late-token"));
    // Settling lets the completion resume the abandoned wait; what it yields is discarded.
    VirtualClock::settle();
    // This request finds the completion already done, so it returns the token without waiting on
    // the clock.
    EXPECT_EQ(runTask(request()), QStringLiteral("late-token"));
    // No timer is left running, so neither request left its time limit armed.
    EXPECT_EQ(clock->activeTimerCount(), 0u);
}

TEST_F(FirebaseTokensTest, AnAnswerJustInsideTheLimitIsTaken)
{
    container.override(firebaseAuthServiceProvider, [](Container &) { return std::make_unique<SlowFirebaseAuth>(); });
    auto &slow = static_cast<SlowFirebaseAuth &>(container.read(firebaseAuthServiceProvider));

    auto inTime = startTask(container.read(freshFirebaseIdTokenProvider)());
    clock->advance(freshIdTokenLimit - 1ms);
    // The answer arrives before the limit timer fires, so settling delivers it to the pending
    // request.
    slow.answer(QStringLiteral("just-in-time"));
    VirtualClock::settle();
    ASSERT_TRUE(inTime->done);
    ASSERT_TRUE(inTime->value);
    EXPECT_EQ(*inTime->value, QStringLiteral("just-in-time"));
}

TEST_F(FirebaseTokensTest, RefreshingPublishesTheTokenOrAnEmptyText)
{
    FakeFirebaseAuth &auth = useFakeIdentity(tokenFor);
    FirebaseTokenNotifier &token = container.read(firebaseTokenProvider);
    EXPECT_EQ(token.value(), QString());
    // Counts the notifier's change signals, one per refresh in this test.
    QSignalSpy changes(&token, &StateNotifierBase::changed);

    EXPECT_EQ(runTask(token.refreshToken()), QStringLiteral("id-token-of-uid-1"));
    EXPECT_EQ(token.value(), QStringLiteral("id-token-of-uid-1"));
    EXPECT_EQ(changes.count(), 1);

    auth.signOutNow();
    // A signed-out refresh returns none, publishes an empty text and still emits a change.
    EXPECT_EQ(runTask(token.refreshToken()), std::nullopt);
    EXPECT_EQ(token.value(), QString());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FirebaseTokensTest, ARefreshThatFailsPropagatesAndKeepsTheLastToken)
{
    FakeFirebaseAuth &auth = useFakeIdentity(tokenFor);
    FirebaseTokenNotifier &token = container.read(firebaseTokenProvider);
    runTask(token.refreshToken());
    auth.setIssuer([](const QString &) -> std::optional<QString> { throw std::runtime_error("identity provider down"); });
    // Unlike a fresh-token request, the notifier's refresh rethrows the failure and leaves the
    // last published token in place.
    EXPECT_THROW(runTask(token.refreshToken()), std::runtime_error);
    EXPECT_EQ(token.value(), QStringLiteral("id-token-of-uid-1"));
}

} // namespace
} // namespace kestrova
