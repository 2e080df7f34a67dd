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

// The last known cloud ID token; "" when there is none (also at start). It
// changes only through `refreshToken`: the cloud identity of this build tells
// nobody when the signed-in user changes.
class FirebaseTokenNotifier : public StateNotifier<QString> {
    Q_OBJECT
public:
    explicit FirebaseTokenNotifier(FirebaseAuthService &auth);

    // Asks the cloud identity for its current ID token, publishes it ("" when
    // there is none) and gives it; failures of the identity service propagate
    // and leave the state as it was.
    QCoro::Task<std::optional<QString>> refreshToken();

private:
    FirebaseAuthService &_auth;
};

extern const Provider<FirebaseTokenNotifier> firebaseTokenProvider;

} // namespace kestrova
