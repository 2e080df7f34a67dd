#pragma once

#include "core/nas/connection_profile.h"
#include "core/nas/nas_device.h"

#include <QString>

#include <optional>

namespace kestrova {

// Where to reach a found NAS: its own LAN address when it reported one, else
// the address it was found at.
QString connectionAddressOf(const NasDevice &device);

// The NAS on its connection address only, every remote route off.
ConnectionProfile lanProfileOf(const NasDevice &device);

// The cached profile of the same NAS with the connection address tried first
// (its remote routes kept), else the LAN profile.
ConnectionProfile autoConnectProfileOf(const NasDevice &device, const std::optional<ConnectionProfile> &cached);

} // namespace kestrova
