/*
 * Provides a DeviceRegistry whose remember ignores the profile and completes at once.
 */
#include "core/network/device_registry.h"

#include "platform/state/container.h"

namespace kestrova {

QCoro::Task<> DeviceRegistry::remember(ConnectionProfile)
{
    co_return;
}

const Provider<DeviceRegistry> deviceRegistryProvider{
    "deviceRegistry", [](Container &) { return std::make_unique<DeviceRegistry>(); }};

} // namespace kestrova
