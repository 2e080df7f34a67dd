/*
 * Remembers the local NAS port and its device id in secure storage under two fixed keys, as text,
 * for the discovery code's LocalNasPortStore interface.
 */
#pragma once

#include "core/discovery/local_nas_port_store.h"
#include "platform/secure_storage/secure_storage.h"

namespace kestrova {

class SecureLocalNasPortStore final : public LocalNasPortStore {
public:
    static constexpr auto portKey = "local_nas_port";
    static constexpr auto deviceIdKey = "local_nas_device_id";

    explicit SecureLocalNasPortStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<LocalNasPortRecord> read() override;
    QCoro::Task<> write(int port, QString deviceId) override;

private:
    SecureStorage &_storage;
};

} // namespace kestrova
