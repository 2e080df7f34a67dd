/*
 * Keeps the shake-to-report switch in secure storage under one key, using a storage object held by
 * reference that must outlive the store.
 */
#pragma once

#include "core/bugreport/shake_to_report_store.h"
#include "platform/secure_storage/secure_storage.h"

namespace kestrova {

class SecureShakeToReportStore final : public ShakeToReportStore {
public:
    static constexpr auto key = "shake_to_report_enabled";

    explicit SecureShakeToReportStore(SecureStorage &storage) : _storage(storage) {}

    QCoro::Task<bool> read() override;
    QCoro::Task<> write(bool enabled) override;

private:
    SecureStorage &_storage;
};

} // namespace kestrova
