#pragma once

#include "core/nas/connection_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// The connectivity layer's memory of the user's NASes.
class DeviceRegistry {
public:
    virtual ~DeviceRegistry() = default;

    // The last active NAS, or none.
    virtual QCoro::Task<std::optional<ConnectionProfile>> lastKnown() = 0;
    // Records the profile's NAS as the active one, last seen now.
    virtual QCoro::Task<> remember(ConnectionProfile profile) = 0;
    virtual QCoro::Task<> forget(QString deviceId) = 0;
};

extern const Provider<DeviceRegistry> deviceRegistryProvider;

} // namespace kestrova
