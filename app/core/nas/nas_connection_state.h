#pragma once

#include "core/nas/conn_transport.h"
#include "core/nas/nas_recovery.h"

#include <QString>

#include <optional>

namespace kestrova {

// What the connection manager publishes about the route to the active NAS.
// A default-constructed state is the offline state. The manager publishes a
// new state only when it differs in some field from the published one.
struct NasConnectionState {
    ConnTransport transport = ConnTransport::offline;
    // Base URL of every NAS request; empty when offline.
    QString url;
    // Tunnel only: direct connections failed or are backing off, so traffic is
    // encrypted to the tunnel provider rather than end to end.
    bool directFailed = false;
    // Present while the route answers in a recovery condition.
    std::optional<NasRecovery> recovery;
    // Direct and tunnel only: silent for 3 s or more ("Reconnecting…").
    bool verifying = false;

    bool operator==(const NasConnectionState &) const = default;
};

} // namespace kestrova
