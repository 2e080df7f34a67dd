#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The device id of the connection manager's current profile; none while no
// NAS is configured. Asked at each use.
using ActiveNasId = std::function<std::optional<QString>()>;
extern const Provider<ActiveNasId> activeNasIdProvider;

} // namespace kestrova
