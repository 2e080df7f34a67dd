/*
 * Stands in for the device registry without an account: it reports no last known NAS, and remember
 * and forget do nothing.
 */
#include "core/account/noop_device_registry.h"

namespace kestrova {

QCoro::Task<std::optional<ConnectionProfile>> NoopDeviceRegistry::lastKnown()
{
    co_return std::nullopt;
}

QCoro::Task<> NoopDeviceRegistry::remember(ConnectionProfile)
{
    co_return;
}

QCoro::Task<> NoopDeviceRegistry::forget(QString)
{
    co_return;
}

} // namespace kestrova
