/*
 * Checks how choosePhoneOtpService picks a phone-code service from a clock, an auth service and a
 * flag. With FakeFirebaseAuth and the flag set, the result is not the mock. With
 * MockFirebaseAuthService and the flag off, every request is refused with a readable message. With
 * the flag on, the mock returns fixed request data, and only the fixed code signs the mock auth
 * in.
 */
#include "support/fake_firebase_auth.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/stand_alone_services.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

TEST(StandAloneServicesTest, TheSmsCodeServiceFollowsTheIdentityAndTheMode)
{
    VirtualClock clock;
    FakeFirebaseAuth real;
    MockFirebaseAuthService standAlone;
    // Gives the refusal message when requestCode throws PhoneOtpException, or an empty string when
    // the request goes through.
    const auto sentence = [](PhoneOtpService &service) {
        try {
            runTask(service.requestCode(OtpPurpose::signIn, QStringLiteral("+919876543210")));
        } catch (const PhoneOtpException &refusal) {
            return refusal.message();
        }
        return QString();
    };

    EXPECT_FALSE(dynamic_cast<MockPhoneOtpService *>(choosePhoneOtpService(clock, real, true).get()));
    auto unavailable = choosePhoneOtpService(clock, standAlone, false);
    EXPECT_EQ(sentence(*unavailable), QStringLiteral("Phone codes are not available right now. Please try again later."));

    auto mock = choosePhoneOtpService(clock, standAlone, true);
    const OtpRequest request = runTask(mock->requestCode(OtpPurpose::signIn, QStringLiteral("+91 98765 43210")));
    EXPECT_EQ(request.requestId, QStringLiteral("mock-request"));
    // The last two digits are taken from the number even when it contains spaces.
    EXPECT_EQ(request.last2, QStringLiteral("10"));
    // The test expects a one-digit number to give "00" as its last two digits.
    EXPECT_EQ(runTask(mock->requestCode(OtpPurpose::link, QStringLiteral("7"))).last2, QStringLiteral("00"));
    EXPECT_THROW(runTask(mock->confirmCode(request, QStringLiteral("000000"))), PhoneOtpException);
    // The wrong code above leaves the mock auth with no user.
    EXPECT_EQ(runTask(standAlone.getCurrentUser()), std::nullopt);
    runTask(mock->confirmCode(request, MockPhoneOtpService::fixedCode));
    EXPECT_EQ(runTask(standAlone.getCurrentUser())->uid, MockFirebaseAuthService::placeholderUid);
    EXPECT_EQ(runTask(standAlone.getIdToken()), MockFirebaseAuthService::placeholderToken);
}

} // namespace
} // namespace kestrova
