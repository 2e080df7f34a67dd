#pragma once

#include "core/identity/firebase_tokens.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

class Clock;
class TokenStore;

// What an offer for a direct session is signed with: the NAS's own access
// token (with the refresh token when it is about to expire), or the cloud
// identity when the NAS holds no sign-in.
struct DialCredentials {
    QString accessToken; // empty when the cloud identity signs the offer
    std::optional<QString> idToken;
    std::optional<QString> refreshToken;
};

// Reads `tokens` and picks the credentials; none when there is nothing to sign
// with, or when `owner` went away during a wait (`tokens` is not touched
// after that). `signable` is told once the offer can be signed, before the
// refresh token is read. Failures of the token store reach the caller.
QCoro::Task<std::optional<DialCredentials>> chooseDialCredentials(TokenStore &tokens, FreshIdTokenRequest freshIdToken,
                                                                  Clock &clock, QPointer<QObject> owner,
                                                                  std::function<void()> signable = {});

} // namespace kestrova
