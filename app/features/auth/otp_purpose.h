#pragma once

#include <QString>

namespace kestrova {

// Why an SMS code is requested: a number for a user without a cloud identity
// yet (`signIn`, sent without an ID token), a number for the signed-in user
// (`link`), or re-confirming the user's number before a destructive step
// (`reauth`).
enum class OtpPurpose { signIn, link, reauth };

// The text the SMS-code service expects as "purpose".
inline QString otpPurposeText(OtpPurpose purpose)
{
    switch (purpose) {
    case OtpPurpose::signIn:
        return QStringLiteral("sign_in");
    case OtpPurpose::link:
        return QStringLiteral("link");
    case OtpPurpose::reauth:
        return QStringLiteral("reauth");
    }
    return {};
}

} // namespace kestrova
