#pragma once

#include "features/auth/otp_purpose.h"

#include <QString>

#include <optional>

namespace kestrova {

// A code the SMS-code service has sent and that waits for confirmation.
struct OtpRequest {
    QString requestId;
    QString last2; // the last two digits of the number, as the service gives them
    OtpPurpose purpose = OtpPurpose::signIn;
    std::optional<QString> phone; // the number the code went to, as sent
};

} // namespace kestrova
