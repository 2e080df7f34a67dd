#pragma once

#include "features/offline/offline_settings_store.h"
#include "platform/secure_storage/secure_storage.h"

namespace kestrova {

class SecureOfflineSettingsStore final : public OfflineSettingsStore {
public:
    static constexpr auto key = "offline_settings";

    explicit SecureOfflineSettingsStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<OfflineSettings> read() override;
    // Storage failures reach the caller: the user changed a setting and must learn it was not kept.
    QCoro::Task<> write(OfflineSettings settings) override;

private:
    SecureStorage &_storage;
};

} // namespace kestrova
