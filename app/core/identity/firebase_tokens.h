#pragma once

#include "core/identity/firebase_auth_service.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova {

// A current cloud ID token, or none; never fails.
using FreshIdTokenRequest = std::function<QCoro::Task<std::optional<QString>>()>;
extern const Provider<FreshIdTokenRequest> freshFirebaseIdTokenProvider;

// How long `freshFirebaseIdTokenProvider` waits for the cloud identity.
inline constexpr std::chrono::milliseconds freshIdTokenLimit = std::chrono::seconds(6);

// The current cloud ID token; "" when there is none (also at start). It
// follows the cloud identity's user changes: "" when nobody is signed in, the
// user's token (or "" when there is none) otherwise.
class FirebaseTokenNotifier : public StateNotifier<QString> {
    Q_OBJECT
public:
    explicit FirebaseTokenNotifier(FirebaseAuthService &auth);

    // Asks the cloud identity for its current ID token, publishes it ("" when
    // there is none) and gives it; failures of the identity service propagate
    // and leave the state as it was.
    QCoro::Task<std::optional<QString>> refreshToken();

private:
    void followUser(const std::optional<FirebaseAuthUser> &user);

    FirebaseAuthService &_auth;
    quint64 _userChanges = 0; // a token asked for an earlier user is dropped
};

extern const Provider<FirebaseTokenNotifier> firebaseTokenProvider;

} // namespace kestrova
