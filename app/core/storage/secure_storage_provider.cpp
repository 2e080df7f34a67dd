/*
 * Supplies the application's secure storage: the system keychain under the application's service
 * name, wrapped so its refusals are remembered in the process-wide memory.
 */
#include "core/storage/secure_storage_provider.h"

#include "core/storage/refusal_remembering_storage.h"
#include "platform/secure_storage/keychain_secure_storage.h"

namespace kestrova {

const Provider<SecureStorage> secureStorageProvider{"secureStorage", [](Container &) {
    return std::make_unique<RefusalRememberingStorage>(
        std::make_shared<KeychainSecureStorage>(QStringLiteral("io.kestrova.kestrovaapp")));
}};

} // namespace kestrova
