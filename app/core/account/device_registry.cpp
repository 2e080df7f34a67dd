#include "core/account/device_registry.h"

#include "core/account/account_card_store.h"
#include "core/account/card_device_registry.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

namespace kestrova {

// The card registry also under the UI test harness: the store is inert there.
const Provider<DeviceRegistry> deviceRegistryProvider{
    "deviceRegistry", [](Container &c) -> std::unique_ptr<DeviceRegistry> {
        return std::make_unique<CardDeviceRegistry>(c.read(accountCardStoreProvider), c.read(clockProvider));
    }};

} // namespace kestrova
