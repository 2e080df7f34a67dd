/*
 * Runs the active NAS's AuthRepository against the fake NAS through claiming, joining with an
 * invite, access requests, two-factor gates, detached sessions, locking and logout. The fixture
 * pins the install identity to "install-1" with a fixed device model, so every body that carries
 * an install id can be compared exactly. Each test makes a repository call and then checks three
 * things: the reply or the ApiException code, what the NAS received (read back through sentBody),
 * and what the token store holds afterwards. A Totp helper makes the codes the fake NAS accepts,
 * and one test checks that helper against the oathtool command.
 */
#include "core/api/api_exception.h"
#include "core/identity/install_identity.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_repository.h"
#include "fixed_device_model.h"
#include "nas/nas_fixture.h"
#include "nas/totp.h"
#include "support/qt_printers.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

namespace kestrova {
namespace {

using testing::fixedDeviceModel;
using testing::FakeNas;
using testing::runTask;
using testing::Totp;

// The shared TOTP secret is used both by the Totp helper and by the fake NAS's two-factor users.
const std::string secret = "JBFHX9CSUMMI2IFV";

// Real wall-clock seconds, so codes made for "now" match the current time.
std::int64_t unixNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Claim, join, access requests, two-factor gates, the detached session, lock
// and logout against the fake NAS, through the active NAS's repository.
class AuthMembershipTest : public testing::NasFixture {
protected:
    AuthMembershipTest()
    {
        // The install id is stored before the provider is built, so the identity reads "install-1"
        // from storage.
        storage.backend->values().insert(InstallIdentity::storageKey, QStringLiteral("install-1"));
        container.override(installIdentityProvider, [](Container &c) {
            return std::make_unique<InstallIdentity>(c.read(secureStorageProvider), fixedDeviceModel);
        });
    }

    AuthRepository &auth() { return container.read(authRepositoryProvider); }

    // Runs the task and returns its ApiException; other exceptions propagate, and a task that
    // completes records a failure and returns an empty exception whose code will not match.
    template <class T>
    ApiException refusalOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &refusal) {
            return refusal;
        }
        ADD_FAILURE() << "no ApiException";
        return ApiException({}, {}, {});
    }

    // Body of the last request on the path, or a null Json when none was sent.
    Json sentBody(const std::string &path) const
    {
        const auto seen = nas.seen(path);
        return seen.empty() ? Json() : Json::parse(seen.back().body);
    }
};

TEST_F(AuthMembershipTest, ClaimingOpensTheOwnersSessionOnce)
{
    // A wrong claim code is refused with nothing stored.
    EXPECT_EQ(refusalOf(auth().claim(QStringLiteral("000000"), QStringLiteral("owner"))).code(),
              QStringLiteral("VALIDATION_BAD_CODE"));
    EXPECT_FALSE(storedAccess());

    nas.setRegistryKey(QStringLiteral("reg-1"));
    const TokenPair pair = runTask(auth().claim(QStringLiteral("123456"), QStringLiteral("owner")));
    EXPECT_EQ(pair.registryKey, QStringLiteral("reg-1"));
    EXPECT_EQ(storedAccess(), pair.accessToken);
    EXPECT_EQ(storedRefresh(), pair.refreshToken);
    const Json body = sentBody(AuthRepository::claimPath);
    EXPECT_EQ(body["id_token"], "owner");
    EXPECT_EQ(body["claim_code"], "123456");
    EXPECT_EQ(body["install_id"], "install-1");
    EXPECT_TRUE(body["install_label"].is_string());

    // A second claim, even with the right code, is refused because the device is already claimed.
    EXPECT_EQ(refusalOf(auth().claim(QStringLiteral("123456"), QStringLiteral("someone"))).code(),
              QStringLiteral("CONFLICT_DEVICE_CLAIMED"));
}

TEST_F(AuthMembershipTest, AClaimAnswerMustBeATokenPair)
{
    // A reply that holds only a totp_token is not a token pair, so decoding throws and nothing is
    // stored.
    nas.answerNext("POST", AuthRepository::claimPath, testing::FakeReply{200, R"({"totp_token":"gate"})"});
    EXPECT_THROW(runTask(auth().claim(QStringLiteral("123456"), QStringLiteral("owner"))), JsonDecodeError);
    EXPECT_FALSE(storedAccess());
}

TEST_F(AuthMembershipTest, JoiningWithAnInviteOpensASessionOrAGate)
{
    EXPECT_EQ(refusalOf(auth().join(QStringLiteral("member"), QStringLiteral("nope"))).code(),
              QStringLiteral("GONE_INVITE_LINK"));

    nas.addInviteCode("INV-1");
    const AuthGateResult joined = runTask(auth().join(QStringLiteral("member"), QStringLiteral("INV-1")));
    ASSERT_EQ(joined.outcome, AuthGateOutcome::authenticated);
    EXPECT_EQ(storedAccess(), joined.pair->accessToken);
    EXPECT_TRUE(nas.isMember(QStringLiteral("member")));
    EXPECT_EQ(sentBody(AuthRepository::joinPath)["invite_code"], "INV-1");

    // The tokens are cleared so the check below shows the gated join stores none.
    runTask(tokenStore().clear());
    nas.addInviteCode("INV-2");
    // With true as the third argument the gate is set-up-required; without it, as later, it is
    // totpRequired.
    nas.requireTwoFactor(QStringLiteral("careful"), secret, true);
    const AuthGateResult gated = runTask(auth().join(QStringLiteral("careful"), QStringLiteral("INV-2")));
    EXPECT_EQ(gated.outcome, AuthGateOutcome::totpSetupRequired);
    ASSERT_TRUE(gated.totpToken);
    EXPECT_FALSE(gated.pair);
    EXPECT_FALSE(storedAccess());
}

TEST_F(AuthMembershipTest, AnAccessRequestIsConfirmedWithTheAdministratorsCode)
{
    EXPECT_EQ(refusalOf(auth().confirmAccess(QStringLiteral("guest"), QStringLiteral("123456"))).code(),
              QStringLiteral("NOT_FOUND_ACCESS_REQUEST"));

    const QString requestId = runTask(auth().requestAccess(QStringLiteral("guest")));
    // The returned id is the first access request the NAS recorded.
    EXPECT_EQ(requestId.toStdString(), nas.accessRequests().at(0));
    // The request itself carries only the ID token.
    EXPECT_EQ(sentBody(AuthRepository::requestAccessPath), (Json{{"id_token", "guest"}}));

    // Before approval, any code is refused as a bad code.
    EXPECT_EQ(refusalOf(auth().confirmAccess(QStringLiteral("guest"), QStringLiteral("123456"))).code(),
              QStringLiteral("AUTH_BAD_CODE"));
    const std::string code = nas.approveAccessRequest(requestId.toStdString());
    const AuthGateResult confirmed = runTask(auth().confirmAccess(QStringLiteral("guest"), QString::fromStdString(code)));
    ASSERT_EQ(confirmed.outcome, AuthGateOutcome::authenticated);
    EXPECT_EQ(storedAccess(), confirmed.pair->accessToken);
    const Json body = sentBody(AuthRepository::confirmAccessPath);
    EXPECT_EQ(body["otp"], code);
    EXPECT_EQ(body["install_id"], "install-1");

    // A numeric request_id is not accepted by the decoder.
    nas.answerNext("POST", AuthRepository::requestAccessPath, testing::FakeReply{200, R"({"request_id":5})"});
    EXPECT_THROW(runTask(auth().requestAccess(QStringLiteral("guest"))), JsonDecodeError);
}

TEST_F(AuthMembershipTest, TheTestNasChecksTwoFactorCodesAsOathtoolMakesThem)
{
    const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
    if (oathtool.isEmpty())
        GTEST_SKIP() << "oathtool is not installed (scripts/setup installs it)";
    const Totp totp(secret);
    // At each instant, fixed ones and the current time, the helper's code must equal oathtool's
    // output.
    for (const std::int64_t at : {std::int64_t{59}, std::int64_t{1111111109}, std::int64_t{2000000000}, unixNow()}) {
        QProcess process;
        process.start(oathtool, {QStringLiteral("--totp"), QStringLiteral("-b"),
                                 QStringLiteral("--now=@%1").arg(at), QString::fromStdString(secret)});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(totp.codeAt(at), process.readAllStandardOutput().trimmed().toStdString()) << at;
    }
}

TEST_F(AuthMembershipTest, ATwoFactorGateIsPassedWithTheAuthenticatorsCode)
{
    nas.requireTwoFactor(QStringLiteral("careful"), secret);
    nas.addInviteCode("INV-1");
    const AuthGateResult gate = runTask(auth().join(QStringLiteral("careful"), QStringLiteral("INV-1")));
    ASSERT_EQ(gate.outcome, AuthGateOutcome::totpRequired);

    const std::string now = Totp(secret).codeAt(unixNow());
    // The wrong code is picked to differ from the current one.
    const std::string wrong = now == "000000" ? "111111" : "000000";
    EXPECT_EQ(refusalOf(auth().verifyTotp(QString::fromStdString(wrong), *gate.totpToken)).code(),
              QStringLiteral("VALIDATION_TOTP_CODE"));
    const TokenPair pair = runTask(auth().verifyTotp(QString::fromStdString(now), *gate.totpToken));
    EXPECT_EQ(storedAccess(), pair.accessToken);
    EXPECT_EQ(sentBody(AuthRepository::verifyTotpPath),
              (Json{{"totp_token", gate.totpToken->toStdString()}, {"code", now}}));
    // A gate is passed once.
    EXPECT_EQ(refusalOf(auth().verifyTotp(QString::fromStdString(now), *gate.totpToken)).code(),
              QStringLiteral("AUTH_TOTP_TOKEN_INVALID"));
}

TEST_F(AuthMembershipTest, ADetachedSessionLeavesTheStoredPairAndSendsNoBearer)
{
    // With no refresh token stored, the call throws before a session exists.
    EXPECT_THROW(runTask(auth().issueDetachedSession()), MissingRefreshTokenError);
    signIn();
    const TokenPair detached = runTask(auth().issueDetachedSession());
    // The detached pair is new while the stored pair stays as it was; the refresh request carries
    // no authorization header and only the refresh token.
    EXPECT_NE(detached.accessToken, tokens.access);
    EXPECT_EQ(storedAccess(), tokens.access);
    EXPECT_EQ(storedRefresh(), tokens.refresh);
    const auto seen = nas.seen(AuthRepository::refreshPath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].header("authorization"));
    EXPECT_EQ(Json::parse(seen[0].body), (Json{{"refresh_token", tokens.refresh.toStdString()}}));
}

TEST_F(AuthMembershipTest, LockingSavesTheNewPairAndTellsWhetherRecoveryWasOn)
{
    signIn();
    // Returns whether recovery was on; without a push token the body holds only the notification
    // id, and the stored pair is replaced.
    EXPECT_FALSE(runTask(auth().lockAccount(QStringLiteral("notif-1"))));
    EXPECT_EQ(sentBody(AuthRepository::lockPath), (Json{{"notification_id", "notif-1"}}));
    EXPECT_NE(storedAccess(), tokens.access);

    nas.setRecoveryWasOn(true);
    EXPECT_TRUE(runTask(auth().lockAccount(QStringLiteral("notif-2"), QStringLiteral("push-1"))));
    EXPECT_EQ(sentBody(AuthRepository::lockPath), (Json{{"notification_id", "notif-2"}, {"push_token", "push-1"}}));
    // The NAS records both notifications in order.
    EXPECT_EQ(nas.lockedNotifications(), (std::vector<std::string>{"notif-1", "notif-2"}));
}

TEST_F(AuthMembershipTest, LogoutTellsTheNasAndNeverLeavesTokensBehind)
{
    signIn();
    // An empty push token leaves the body with only refresh_token, and the used refresh token
    // stops working on the NAS.
    runTask(auth().logout(QString()));
    EXPECT_EQ(sentBody(AuthRepository::logoutPath), (Json{{"refresh_token", tokens.refresh.toStdString()}}));
    EXPECT_FALSE(nas.refreshTokenUsable(tokens.refresh));
    EXPECT_FALSE(storedAccess());
    EXPECT_FALSE(storedRefresh());

    signIn();
    runTask(auth().logout(QStringLiteral("push-1")));
    EXPECT_EQ(sentBody(AuthRepository::logoutPath)["push_token"], "push-1");

    // Without a session nothing is sent; a NAS that refuses still leaves nothing stored.
    const auto sent = nas.seen(AuthRepository::logoutPath).size();
    // After logout no tokens remain, so this call sends nothing.
    runTask(auth().logout());
    EXPECT_EQ(nas.seen(AuthRepository::logoutPath).size(), sent);
    signIn();
    nas.answerNext("POST", AuthRepository::logoutPath, testing::FakeReply{500, R"({"error_code":"RUNTIME"})"});
    // A 500 reply throws HttpError, yet both stored tokens are still cleared.
    EXPECT_THROW(runTask(auth().logout()), HttpError);
    EXPECT_FALSE(storedAccess());
    EXPECT_FALSE(storedRefresh());
}

} // namespace
} // namespace kestrova
