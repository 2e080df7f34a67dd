#pragma once

#include "core/nas/connection_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kestrova {

// Records NASes in the user's account card. This base is the registry used
// when no cloud account is available: it records nothing.
class DeviceRegistry {
public:
    virtual ~DeviceRegistry() = default;

    // Upserts the profile's NAS into the account card as the active NAS.
    virtual QCoro::Task<> remember(ConnectionProfile profile);
};

extern const Provider<DeviceRegistry> deviceRegistryProvider;

} // namespace kestrova
