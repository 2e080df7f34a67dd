#pragma once

#include "core/nas/nas_device.h"

#include <QList>

#include <optional>

namespace kestrova {

// What the discovery screens show: the NASes of the last scan, the one the
// user chose, and how far the connection got. Replaced whole on every change.
struct DiscoveryState {
    QList<NasDevice> devices;
    std::optional<NasDevice> selected;
    // A NAS session or a two-factor gate was reached; never reset.
    bool connected = false;
    // An access request went out; never reset.
    bool pendingAccessRequest = false;
    // This user has just claimed a NAS, until the naming prompt consumes it.
    bool justClaimed = false;

    bool operator==(const DiscoveryState &) const = default;
};

} // namespace kestrova
