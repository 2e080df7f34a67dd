#pragma once

#include "core/theme/theme_mode_store.h"
#include "platform/secure_storage/secure_storage.h"

namespace kestrova {

// The theme mode under the secure-storage key "theme_mode", as the mode's name.
class SecureThemeModeStore final : public ThemeModeStore {
public:
    static constexpr const char *key = "theme_mode";

    explicit SecureThemeModeStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<ThemeMode> read() override;
    QCoro::Task<> write(ThemeMode mode) override;

private:
    SecureStorage &_storage;
};

} // namespace kestrova
