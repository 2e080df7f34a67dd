#include "core/account/device_registry.h"

namespace kestrova {

QCoro::Task<> DeviceRegistry::remember(ConnectionProfile)
{
    co_return;
}

// deviceRegistryProvider gives the account card's registry: it is defined
// beside it (features/account/card_device_registry.cpp).

} // namespace kestrova
