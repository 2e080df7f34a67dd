/*
 * Tests the SMS-code client against the fake cloud. requestCode posts a purpose and an optional
 * phone to the send path, and confirmCode posts the request id, code and phone to the verify path.
 * Refusals come back as a PhoneOtpException carrying a user-facing sentence. The fixture's fake
 * identity is signed in as uid-1 with ID tokens minted by the cloud, so authorised requests can be
 * checked by uid. makeService takes an optional attestation token for the service's callback to
 * return, and refusalOf runs a task and returns the refusal's message.
 */
#include "cloud/fake_cloud.h"
#include "core/utils/browser_only.h"
#include "features/auth/phone_otp_service.h"
#include "features/auth/phone_verification_unfinished.h"
#include "support/fake_firebase_auth.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::FakeCloud;
using testing::FakeFirebaseAuth;
using testing::runTask;

// The SMS-code client against the fake cloud, with a fake identity signed in
// as "uid-1" whose ID tokens the cloud accepts.
class PhoneOtpServiceTest : public ::testing::Test {
protected:
    // The HTTP client runs on the virtual clock, and the lambda captures the attestation by value,
    // so each call returns the same token.
    PhoneOtpService makeService(std::optional<QString> attestation = std::nullopt)
    {
        return PhoneOtpService(PhoneOtpService::makeHttpClient(clock), auth, cloud.baseUrl(),
                               [attestation]() -> QCoro::Task<std::optional<QString>> { co_return attestation; });
    }

    // Other exceptions propagate and fail the test, and a normal return gives a text that matches
    // no expected sentence.
    QString refusalOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const PhoneOtpException &refusal) {
            return refusal.message();
        }
        return QStringLiteral("no PhoneOtpException");
    }
    QString requestRefusal(OtpPurpose purpose = OtpPurpose::link)
    {
        // The service is made inside the coroutine so it lives as long as the awaited request.
        return refusalOf([](PhoneOtpServiceTest *self, OtpPurpose purpose) -> QCoro::Task<> {
            PhoneOtpService service = self->makeService();
            co_await service.requestCode(purpose, QStringLiteral("+919876543210"));
        }(this, purpose));
    }

    testing::VirtualClock clock;
    FakeCloud cloud;
    FakeFirebaseAuth auth{QStringLiteral("uid-1"),
                          [this](const QString &uid) { return cloud.issueIdToken(uid.toStdString()); }};
};

TEST_F(PhoneOtpServiceTest, ASignInCodeIsRequestedWithoutAnIdTokenAndOthersWithOne)
{
    PhoneOtpService service = makeService();
    const OtpRequest request = runTask(service.requestCode(OtpPurpose::signIn, QStringLiteral("+919876543210")));
    EXPECT_EQ(request.requestId, QStringLiteral("otp-request-1"));
    // last2 is the phone's last two digits: "10" from +919876543210.
    EXPECT_EQ(request.last2, QStringLiteral("10"));
    EXPECT_EQ(request.purpose, OtpPurpose::signIn);
    EXPECT_EQ(request.phone, QStringLiteral("+919876543210"));

    // A reauth request sends no phone; the cloud records the uid from the ID token instead.
    runTask(service.requestCode(OtpPurpose::reauth));
    const auto sent = cloud.sentOtps();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].purpose, "sign_in");
    // sign_in carries no uid because no ID token was sent.
    EXPECT_EQ(sent[0].uid, std::nullopt);
    EXPECT_EQ(sent[1].purpose, "reauth");
    EXPECT_EQ(sent[1].uid, "uid-1");
    EXPECT_EQ(sent[1].phone, std::nullopt);

    const auto seen = cloud.seen();
    EXPECT_FALSE(seen[0].header("authorization"));
    EXPECT_EQ(seen[0].body, R"({"purpose":"sign_in","phone":"+919876543210"})");
    EXPECT_EQ(seen[1].body, R"({"purpose":"reauth"})");
    // No attestation was given, so the App Check header is absent.
    EXPECT_FALSE(seen[1].header("x-firebase-appcheck"));
}

TEST_F(PhoneOtpServiceTest, AnAttestationTokenGoesInItsHeader)
{
    PhoneOtpService service = makeService(QStringLiteral("attest-1"));
    runTask(service.requestCode(OtpPurpose::signIn, QStringLiteral("+447700900123")));
    EXPECT_EQ(cloud.seen()[0].header("x-firebase-appcheck"), "attest-1");
}

TEST_F(PhoneOtpServiceTest, EveryRefusalBecomesItsSentence)
{
    // Numeric retryAfterSec 61 becomes "2 minutes", so seconds round up to whole minutes, while
    // the string "61" gives "1 minute" and is not read as 61. The last three 200 answers, which
    // are an array, lack resendAfterSec, or give it as a string, are treated as refusals too.
    const struct {
        int status;
        Json body;
        const char *sentence;
    } cases[] = {
        {429, Json{{"code", "RATE_LIMITED"}, {"retryAfterSec", 61}}, "Too many codes. Try again in 2 minutes."},
        {429, Json{{"code", "RATE_LIMITED"}, {"retryAfterSec", "61"}}, "Too many codes. Try again in 1 minute."},
        {503, Json{{"code", "SMS_PAUSED"}}, "Codes are paused for a short while. Please try again later."},
        {409, Json{{"code", "PHONE_IN_USE"}}, "This number is already used by another Kestrova account."},
        {400, Json{{"code", "PHONE_NOT_ALLOWED"}}, "Enter a valid Indian mobile number."},
        {503, Json{{"code", "OTP_UNAVAILABLE"}}, "Phone codes are not available right now. Please try again later."},
        {400, Json{{"message", "no code"}}, "Something went wrong. Please try again."},
        {400, Json{{"code", 7}}, "Something went wrong. Please try again."},
        {200, Json::array(), "Something went wrong. Please try again."},
        {200, Json{{"requestId", "r"}, {"last2", "10"}}, "Something went wrong. Please try again."},
        {200, Json{{"requestId", "r"}, {"last2", "10"}, {"resendAfterSec", "30"}}, "Something went wrong. Please try again."},
    };
    for (const auto &c : cases) {
        // Each case queues one reply, consumed by the single request requestRefusal makes.
        cloud.answerNext("POST", PhoneOtpService::sendPath, c.status, c.body);
        EXPECT_EQ(requestRefusal(), QString::fromUtf8(c.sentence)) << c.body.dump();
    }
}

TEST_F(PhoneOtpServiceTest, AnUnreachableServiceIsSomethingWentWrong)
{
    // An identity with no user and a port nothing listens on: the transport failure surfaces as
    // the general sentence rather than as a transport error.
    FakeFirebaseAuth nobody;
    PhoneOtpService service(PhoneOtpService::makeHttpClient(clock), nobody, QStringLiteral("http://127.0.0.1:1"),
                            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_EQ(refusalOf([](PhoneOtpService &service) -> QCoro::Task<> {
                  co_await service.requestCode(OtpPurpose::signIn, QStringLiteral("+15551234567"));
              }(service)),
              QStringLiteral("Something went wrong. Please try again."));
}

TEST_F(PhoneOtpServiceTest, ConfirmingChecksTheCodeThenNeedsACustomTokenSignIn)
{
    cloud.setOtpCode("246810");
    PhoneOtpService service = makeService();
    const OtpRequest request = runTask(service.requestCode(OtpPurpose::link, QStringLiteral("+919876543210")));

    EXPECT_EQ(refusalOf(service.confirmCode(request, QStringLiteral("111111"))),
              QStringLiteral("That code is not right or has expired. Request a new one."));
    const auto verify = cloud.seen().back();
    // The verify body keeps the order requestId, code, phone, and unlike a sign_in request it is
    // sent with an authorization header.
    EXPECT_EQ(verify.body, R"({"requestId":"otp-request-1","code":"111111","phone":"+919876543210"})");
    EXPECT_TRUE(verify.header("authorization"));

    // The right code gives a custom token, which the identity must sign in
    // with; when that fails the code still was right, and the error says so.
    EXPECT_THROW(runTask(service.confirmCode(request, QStringLiteral("246810"))), PhoneVerificationUnfinished);

    // A success that gives no custom token yields the general sentence instead of
    // PhoneVerificationUnfinished.
    cloud.answerNext("POST", PhoneOtpService::verifyPath, 200, Json{{"ok", true}});
    EXPECT_EQ(refusalOf(service.confirmCode(request, QStringLiteral("246810"))),
              QStringLiteral("Something went wrong. Please try again."));
}

TEST_F(PhoneOtpServiceTest, FiveWrongCodesLockTheRequest)
{
    PhoneOtpService service = makeService();
    const OtpRequest request = runTask(service.requestCode(OtpPurpose::signIn, QStringLiteral("+919876543210")));
    // Five wrong tries lock the request, so the sixth is refused with the lockout sentence
    // whatever code it sends.
    for (int i = 0; i < 5; ++i)
        refusalOf(service.confirmCode(request, QStringLiteral("000000")));
    EXPECT_EQ(refusalOf(service.confirmCode(request, QStringLiteral("123456"))),
              QStringLiteral("Too many wrong codes. Try again in an hour."));
}

} // namespace
} // namespace kestrova
