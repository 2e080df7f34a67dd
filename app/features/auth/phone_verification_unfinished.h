#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// The SMS-code service accepted the code, but the session it vouches for
// could not be started at the identity provider. Never told as a wrong code.
class PhoneVerificationUnfinished : public std::runtime_error {
public:
    PhoneVerificationUnfinished() : std::runtime_error(message().toStdString()) {}

    static QString message() { return QStringLiteral("Could not finish phone verification. Try again."); }
};

} // namespace kestrova
