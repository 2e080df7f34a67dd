#pragma once

#include "core/account/revocation_store.h"

namespace kestrova {

// The revocation store without a cloud account: writes and withdraws nothing.
class NoopRevocationStore final : public RevocationStore {
public:
    QCoro::Task<> request(QString deviceId, std::optional<QString> registryKey) override;
    QCoro::Task<> withdraw(QString deviceId, std::optional<QString> registryKey) override;
};

} // namespace kestrova
