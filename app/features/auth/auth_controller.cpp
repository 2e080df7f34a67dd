#include "features/auth/auth_controller.h"

#include "platform/state/container.h"

namespace kestrova {

AuthController::AuthController(AuthState initial) : _state(std::move(initial)) {}

void AuthController::setState(AuthState next)
{
    if (next == _state)
        return;
    const AuthState previous = std::exchange(_state, std::move(next));
    emit changed(previous);
}

const Provider<AuthController> authControllerProvider{
    "authController", [](Container &) { return std::make_unique<AuthController>(); }};

} // namespace kestrova
