/*
 * Builds the device-id lookup from the cloud identity and the NAS token store; each call checks
 * both again.
 */
#include "core/e2ee/e2ee_recovery_nas_device_id.h"

#include "core/api/nas_token_store.h"
#include "core/identity/firebase_auth_service.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

QCoro::Task<std::optional<QString>> activeNasDeviceId(FirebaseAuthService &cloudIdentity, NasTokenStore &tokens)
{
    const std::optional<FirebaseAuthUser> user = co_await cloudIdentity.getCurrentUser();
    // With no signed-in user, the token store is not consulted.
    if (!user)
        co_return std::nullopt;
    std::optional<QString> deviceId = co_await tokens.activeDeviceId();
    // An empty id is treated the same as no active NAS.
    if (!deviceId || deviceId->isEmpty())
        co_return std::nullopt;
    co_return deviceId;
}

} // namespace

const Provider<E2eeRecoveryNasDeviceId> e2eeRecoveryNasDeviceIdProvider{
    "e2eeRecoveryNasDeviceId", [](Container &c) {
        // The lambda keeps references to the container's identity service and token store, which
        // are read once, when the provider is built.
        return std::make_unique<E2eeRecoveryNasDeviceId>(
            [&identity = c.read(firebaseAuthServiceProvider), &tokens = c.read(nasTokenStoreProvider)] {
                return activeNasDeviceId(identity, tokens);
            });
    }};

} // namespace kestrova
