#pragma once

#include "features/auth/auth_state.h"
#include "platform/state/provider.h"

#include <QObject>

namespace kestrova {

// Owns the sign-in state; nothing else changes it. Until the automatic
// sign-in runs here the state stays signed out.
class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(AuthState initial = signedOut());

    const AuthState &state() const { return _state; }

signals:
    // After the state was replaced, with the one it replaced.
    void changed(const kestrova::AuthState &previous);

protected:
    void setState(AuthState next);

private:
    static AuthState signedOut() { return AuthState{.status = AuthStatus::unauthenticated}; }

    AuthState _state;
};

extern const Provider<AuthController> authControllerProvider;

} // namespace kestrova
