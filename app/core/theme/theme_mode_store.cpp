/*
 * Supplies the theme-mode store, built as the secure-storage store over the storage that the
 * container provides.
 */
#include "core/theme/theme_mode_store.h"

#include "core/storage/secure_storage_provider.h"
#include "core/theme/secure_theme_mode_store.h"

namespace kestrova {

const Provider<ThemeModeStore> themeModeStoreProvider{"themeModeStore", [](Container &c) {
    return std::make_unique<SecureThemeModeStore>(c.read(secureStorageProvider));
}};

} // namespace kestrova
