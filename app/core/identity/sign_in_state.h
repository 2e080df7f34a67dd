#pragma once

#include <QString>

namespace kestrova {

// The value that ties a loopback callback to the sign-in that asked for it:
// 16 bytes from the system's CSPRNG, base64url without padding (22 characters).
QString makeSignInState();

// Compares in time that does not depend on where the texts differ.
bool signInStateMatches(const QString &expected, const QString &received);

} // namespace kestrova
