#include "core/identity/firebase_auth_service.h"

#include "platform/state/container.h"

namespace kestrova {
namespace {

// Nobody is signed in: no user, no ID token. The browser sign-in replaces it.
class SignedOutFirebaseAuthService final : public FirebaseAuthService {
public:
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> getIdToken() override { co_return std::nullopt; }
};

} // namespace

const Provider<FirebaseAuthService> firebaseAuthServiceProvider{
    "firebaseAuthService", [](Container &) { return std::make_unique<SignedOutFirebaseAuthService>(); }};

} // namespace kestrova
