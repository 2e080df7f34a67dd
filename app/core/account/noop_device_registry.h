#pragma once

#include "core/account/device_registry.h"

namespace kestrova {

// The registry without an account: knows no NAS and records nothing.
class NoopDeviceRegistry final : public DeviceRegistry {
public:
    QCoro::Task<std::optional<ConnectionProfile>> lastKnown() override;
    QCoro::Task<> remember(ConnectionProfile profile) override;
    QCoro::Task<> forget(QString deviceId) override;
};

} // namespace kestrova
