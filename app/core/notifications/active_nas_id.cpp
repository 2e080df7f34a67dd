/*
 * Provides the active NAS id as a function that reads the connection manager's current profile
 * each time it is called.
 */
#include "core/notifications/active_nas_id.h"

#include "core/connection/connection_manager.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<ActiveNasId> activeNasIdProvider{"activeNasId", [](Container &c) {
    // Captures the container by reference rather than a profile, so each call sees the profile of
    // that moment; the container must outlive the function.
    return std::make_unique<ActiveNasId>([&c]() -> std::optional<QString> {
        const auto &profile = c.read(connectionManagerProvider).profile();
        return profile ? std::optional(profile->deviceId) : std::nullopt;
    });
}};

} // namespace kestrova
