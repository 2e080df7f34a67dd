#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// The signed-in cloud user.
struct FirebaseAuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
};

// The signed-in cloud identity: who the user is and a short-lived ID token
// that proves it.
class FirebaseAuthService {
public:
    virtual ~FirebaseAuthService() = default;

    virtual QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() = 0;
    // The current ID token, or none when nobody is signed in.
    virtual QCoro::Task<std::optional<QString>> getIdToken() = 0;
};

extern const Provider<FirebaseAuthService> firebaseAuthServiceProvider;

} // namespace kestrova
