/*
 * Exercises the client's handling of expired-token refusals against a fake NAS. An
 * AUTH_TOKEN_EXPIRED 401 on a signed JSON call triggers one renewal at /api/v1/auth/refresh,
 * stores the new pair and repeats the request with its original headers. Concurrent refusals share
 * a single renewal. A renewal the NAS refuses clears the tokens and signs out once, while
 * timeouts, server errors and malformed answers keep the session and hand back the first refusal.
 * The fixture signs in on construction, and helpers hold or release the fake NAS's renewals so
 * tests can interleave refusals, sign-outs and token replacements at chosen moments.
 */
#include "core/api/api_exception.h"
#include "core/api/auth_interceptor.h"
#include "core/api/token_refresher.h"
#include "nas/nas_fixture.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

class TokenRefreshTest : public testing::NasFixture {
protected:
    // Every test starts with a stored token pair, so calls are signed unless marked noAuth.
    TokenRefreshTest() { signIn(); }

    // Starts the request without waiting, so several calls can be outstanding at once; finish()
    // later drives each one to completion.
    std::shared_ptr<testing::TaskOutcome<HttpResponse>> callMe(RequestOptions options = {})
    {
        return startTask(dio().get(QStringLiteral("/api/v1/me"), std::move(options)));
    }
    // Ten calls refused for their expired token, all waiting on one renewal
    // that the NAS holds until every refusal has reached the client.
    std::vector<std::shared_ptr<testing::TaskOutcome<HttpResponse>>> tenCallsOnOneHeldRenewal()
    {
        nas.holdRefreshes();
        std::vector<std::shared_ptr<testing::TaskOutcome<HttpResponse>>> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(callMe());
        // Waiting on both counts guarantees all ten refusals were seen while exactly one renewal
        // is in flight; the 50 ms pause lets the client process those refusals and queue them
        // behind the renewal before it is released.
        EXPECT_TRUE(waitUntil([&] { return nas.expiredRefusals() == 10 && nas.refreshCalls() == 1; }));
        QTest::qWait(50);
        nas.releaseRefreshes();
        return calls;
    }
    // The refusal a caller received.
    static ApiException refusalOf(const std::shared_ptr<testing::TaskOutcome<HttpResponse>> &call)
    {
        // Only meaningful for calls that ended in an HttpError; the dereference assumes the call
        // failed.
        return ApiException::fromDioError(*call->errorAs<HttpError>());
    }
    QStringList authLines() { return log.messages(QStringLiteral("auth")); }
};

TEST_F(TokenRefreshTest, AnExpiredTokenIsRenewedOnceAndTheRequestRepeatedWithTheNewToken)
{
    // Tokens issued before this point are now refused with AUTH_TOKEN_EXPIRED.
    nas.expireAccessTokens();
    RequestOptions options;
    options.headers.set(QStringLiteral("X-Request-ID"), QStringLiteral("mine-1"));
    auto call = callMe(options);
    finish(call);
    ASSERT_TRUE(call->value) << "the repeated request answered";
    EXPECT_EQ(call->value->statusCode, 200);
    EXPECT_EQ(nas.refreshCalls(), 1);

    const auto seen = nas.seen("/api/v1/me");
    ASSERT_EQ(seen.size(), 2u);
    // The first attempt carries the sign-in token and the repeat carries the renewed token that
    // was stored; both keep the caller's own request id.
    EXPECT_EQ(seen[0].header("authorization"), "Bearer " + tokens.access.toStdString());
    EXPECT_EQ(seen[1].header("authorization"), "Bearer " + storedAccess()->toStdString());
    EXPECT_NE(*storedAccess(), tokens.access);
    EXPECT_NE(*storedRefresh(), tokens.refresh);
    EXPECT_EQ(seen[0].header("x-request-id"), "mine-1");
    EXPECT_EQ(seen[1].header("x-request-id"), "mine-1");

    const auto renewal = nas.seen("/api/v1/auth/refresh");
    ASSERT_EQ(renewal.size(), 1u);
    // The renewal body holds only the old refresh token, and the renewal goes out unsigned and
    // without the caller's headers.
    EXPECT_EQ(renewal[0].body, R"({"refresh_token":")" + tokens.refresh.toStdString() + "\"}");
    EXPECT_FALSE(renewal[0].header("authorization"));
    EXPECT_FALSE(renewal[0].header("x-request-id"));
    EXPECT_EQ(signOuts, 0);
}

TEST_F(TokenRefreshTest, EverySignedRequestCarriesAFreshRequestId)
{
    runTask(dio().get(QStringLiteral("/api/v1/me")));
    runTask(dio().get(QStringLiteral("/api/v1/me")));
    const auto seen = nas.seen("/api/v1/me");
    // Lowercase hex in 8-4-4-4-12 groups; only the shape is checked, plus the fact that two calls
    // differ.
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(shape.match(QString::fromStdString(*seen[0].header("x-request-id"))).hasMatch());
    EXPECT_NE(seen[0].header("x-request-id"), seen[1].header("x-request-id"));
}

TEST_F(TokenRefreshTest, TenConcurrentRefusalsShareOneRenewal)
{
    nas.expireAccessTokens();
    const auto calls = tenCallsOnOneHeldRenewal();
    for (const auto &call : calls) {
        finish(call);
        ASSERT_TRUE(call->value);
        EXPECT_EQ(call->value->statusCode, 200);
    }
    EXPECT_EQ(nas.refreshCalls(), 1);
    // Ten first attempts plus ten repeats make 20 requests to /api/v1/me for one renewal.
    EXPECT_EQ(nas.seen("/api/v1/me").size(), 20u);
}

TEST_F(TokenRefreshTest, OnlyExpiredTokenRefusalsOfSignedJsonCallsAreRenewed)
{
    // A 401 with any other code is handed back as is, without a renewal.
    nas.answerNext("GET", "/api/v1/me", FakeReply{401, R"({"error_code":"AUTH_INVALID_TOKEN"})"});
    auto otherCode = callMe();
    finish(otherCode);
    EXPECT_EQ(refusalOf(otherCode).code(), QStringLiteral("AUTH_INVALID_TOKEN"));

    nas.expireAccessTokens();
    RequestOptions publicCall;
    // A noAuth call goes out unsigned, so the NAS answers it with AUTH_INVALID_TOKEN and nothing
    // is renewed.
    publicCall.extra.insert(requestextra::noAuth, true);
    auto unsignedCall = callMe(publicCall);
    finish(unsignedCall);
    EXPECT_EQ(refusalOf(unsignedCall).code(), QStringLiteral("AUTH_INVALID_TOKEN"));
    EXPECT_FALSE(nas.seen("/api/v1/me").back().header("authorization"));
    EXPECT_FALSE(nas.seen("/api/v1/me").back().header("x-request-id"));

    RequestOptions asBytes;
    // Calls expecting bytes are not renewed, even on AUTH_TOKEN_EXPIRED.
    asBytes.responseType = ResponseType::bytes;
    auto bytes = callMe(asBytes);
    finish(bytes);
    EXPECT_EQ(refusalOf(bytes).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));

    EXPECT_EQ(nas.refreshCalls(), 0);
    EXPECT_EQ(signOuts, 0);
}

TEST_F(TokenRefreshTest, ARenewalTheNasRefusesClearsTheTokensAndSignsOutOnce)
{
    // Each refused status counts as the NAS refusing the renewal, and so does a success answer
    // whose status is not 200.
    const std::vector<std::pair<FakeNas::RefreshMode, int>> refusals{
        {FakeNas::RefreshMode::refuse, 401},
        {FakeNas::RefreshMode::refuse, 400},
        {FakeNas::RefreshMode::refuse, 403},
        {FakeNas::RefreshMode::successNot200, 0},
    };
    for (const auto &[mode, status] : refusals) {
        // signIn() restores the pair cleared by the previous round, and the counter is reset so
        // each round must sign out exactly once.
        signOuts = 0;
        signIn();
        nas.expireAccessTokens();
        nas.setRefreshMode(mode, status);
        auto call = callMe();
        finish(call);
        EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED")) << status;
        EXPECT_EQ(signOuts, 1) << status;
        EXPECT_EQ(storedAccess(), std::nullopt) << status;
        EXPECT_EQ(storedRefresh(), std::nullopt) << status;
        EXPECT_EQ(authLines().last(), QStringLiteral("NAS refused the sign-in renewal; signing out")) << authLines().last().toStdString();
    }
}

TEST_F(TokenRefreshTest, TenRequestsWaitingOnOneRefusedRenewalSignOutOnce)
{
    nas.expireAccessTokens();
    nas.setRefreshMode(FakeNas::RefreshMode::refuse, 401);
    // All ten calls wait on the same refused renewal, so the sign-out and its log line must happen
    // once, not once per call.
    const auto calls = tenCallsOnOneHeldRenewal();
    for (const auto &call : calls) {
        finish(call);
        EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    }
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(nas.refreshCalls(), 1);
    EXPECT_EQ(storedAccess(), std::nullopt);
    EXPECT_EQ(authLines().count(QStringLiteral("NAS refused the sign-in renewal; signing out")), 1);
}

TEST_F(TokenRefreshTest, ARefusalArrivingAfterTheSignOutRenewsNothing)
{
    nas.expireAccessTokens();
    nas.setRefreshMode(FakeNas::RefreshMode::refuse, 401);
    // Signed with the expired token, its refusal arrives once the renewal was refused.
    nas.holdScriptedReplies();
    // This scripted refusal for the first call is held, so it reaches the client only after the
    // second call's renewal was refused and signed out.
    nas.answerNext("GET", "/api/v1/me", FakeReply{401, R"({"error_code":"AUTH_TOKEN_EXPIRED"})"});
    auto late = callMe();
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));
    auto first = callMe();
    finish(first);
    ASSERT_EQ(signOuts, 1);

    // Releasing it delivers a stale refusal; with no tokens left, it must not start another
    // renewal or sign out again.
    nas.releaseScriptedReplies();
    finish(late);
    EXPECT_EQ(refusalOf(late).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(nas.refreshCalls(), 1);
}

TEST_F(TokenRefreshTest, WithoutARefreshTokenTheFirstExpiredRefusalSignsOut)
{
    // Removing the stored refresh token leaves nothing to renew with, so the refusal goes straight
    // to a sign-out.
    storage.backend->values().remove(QStringLiteral("auth_refresh_token"));
    nas.expireAccessTokens();
    auto call = callMe();
    finish(call);
    EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    EXPECT_EQ(nas.refreshCalls(), 0);
    EXPECT_EQ(signOuts, 1);
}

TEST_F(TokenRefreshTest, FailuresOtherThanARefusalKeepTheSessionAndHandBackTheFirstRefusal)
{
    struct Case {
        FakeNas::RefreshMode mode;
        QString reason;
    };
    // serverError surfaces as a badResponse failure and missingTokens as a JsonDecodeError from
    // decoding the renewal answer; each reason appears in the log line.
    for (const auto &c : {Case{FakeNas::RefreshMode::serverError, "badResponse"},
                          Case{FakeNas::RefreshMode::missingTokens, "JsonDecodeError"}}) {
        // Signing in again each round gives the case fresh tokens, which expireAccessTokens then
        // invalidates.
        signIn();
        nas.expireAccessTokens();
        nas.setRefreshMode(c.mode);
        auto call = callMe();
        finish(call);
        EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
        EXPECT_EQ(storedAccess(), tokens.access);
        EXPECT_EQ(authLines().last(),
                  QStringLiteral("sign-in renewal did not complete (") + c.reason + QStringLiteral("); keeping the session"));
    }
    EXPECT_EQ(signOuts, 0);
}

TEST_F(TokenRefreshTest, ARenewalThatTimesOutKeepsTheTokens)
{
    nas.expireAccessTokens();
    nas.holdRefreshes();
    auto call = callMe();
    ASSERT_TRUE(waitUntil([&] { return nas.refreshCalls() == 1; }));
    QTest::qWait(50);
    // The virtual clock jumps past the renewal's receive timeout while the NAS still holds it, so
    // the renewal fails as receiveTimeout.
    clock->advance(15s);
    finish(call);
    EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    EXPECT_EQ(authLines().last(), QStringLiteral("sign-in renewal did not complete (receiveTimeout); keeping the session"));
    EXPECT_EQ(storedAccess(), tokens.access);
    EXPECT_EQ(storedRefresh(), tokens.refresh);
    EXPECT_EQ(signOuts, 0);
    // Lets the held renewal go, so the fake NAS holds nothing after the test.
    nas.releaseRefreshes();
}

TEST_F(TokenRefreshTest, ARefusedRenewalOfAReplacedRefreshTokenRepeatsWithTheNewerPair)
{
    nas.expireAccessTokens();
    nas.holdRefreshes();
    auto call = callMe();
    ASSERT_TRUE(waitUntil([&] { return nas.refreshCalls() == 1; }));
    // Saved while the first renewal is held, so that renewal is refused for a refresh token that
    // is no longer the stored one.
    const auto newer = nas.issueTokens(); // another sign-in stored a newer pair meanwhile
    runTask(tokenStore().save(newer.access, newer.refresh));
    nas.setRefreshMode(FakeNas::RefreshMode::refuse, 401);
    nas.releaseRefreshes();
    // Because the stored pair changed under the refused renewal, the request is repeated with the
    // newer pair instead of signing out.
    finish(call);
    ASSERT_TRUE(call->value);
    EXPECT_EQ(nas.seen("/api/v1/me").back().header("authorization"), "Bearer " + newer.access.toStdString());
    EXPECT_EQ(storedRefresh(), newer.refresh);
    EXPECT_EQ(signOuts, 0);
}

TEST_F(TokenRefreshTest, SigningOutDuringARenewalKeepsNothingAndSignsOutNoSecondTime)
{
    nas.expireAccessTokens();
    nas.holdRefreshes();
    auto call = callMe();
    ASSERT_TRUE(waitUntil([&] { return nas.refreshCalls() == 1; }));
    // Clearing the store mid-renewal acts as an outside sign-out; the renewal's answer must not be
    // saved and must not raise a second sign-out.
    runTask(container.read(nasTokenStoreProvider).clearAll());
    nas.releaseRefreshes();
    finish(call);
    EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    EXPECT_EQ(storedAccess(), std::nullopt);
    EXPECT_EQ(storedRefresh(), std::nullopt);
    EXPECT_EQ(signOuts, 0);
}

TEST_F(TokenRefreshTest, ARepeatedRequestIsRenewedNoSecondTime)
{
    // The renewed token is refused too; the repeat is not renewed again, so the call ends with two
    // /me requests and one renewal.
    nas.setIssueExpiredTokens(true); // every renewed token is refused as expired again
    nas.expireAccessTokens();
    auto call = callMe();
    finish(call);
    EXPECT_EQ(refusalOf(call).code(), QStringLiteral("AUTH_TOKEN_EXPIRED"));
    EXPECT_EQ(nas.refreshCalls(), 1);
    EXPECT_EQ(nas.seen("/api/v1/me").size(), 2u);
    EXPECT_EQ(authLines().last(), QStringLiteral("sign-in renewal did not complete (badResponse); keeping the session"));
}

TEST_F(TokenRefreshTest, TheRefresherOfOthersRenewsWithoutSigningOut)
{
    // Used directly, the refresher reports success as a bool and, unlike the interceptor, neither
    // clears tokens nor signs out when refused.
    auto &refresher = container.read(tokenRefresherProvider);
    EXPECT_TRUE(runTask(refresher.refresh()));
    EXPECT_NE(storedAccess(), tokens.access);

    nas.setRefreshMode(FakeNas::RefreshMode::refuse, 401);
    EXPECT_FALSE(runTask(refresher.refresh()));
    EXPECT_TRUE(storedAccess()) << "it clears nothing";
    EXPECT_EQ(signOuts, 0);
}

} // namespace
} // namespace kestrova
