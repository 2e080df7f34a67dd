#pragma once

#include "core/nas/conn_transport.h"
#include "core/nas/connection_profile.h"

#include <QString>

#include <optional>

namespace kestrova {

// The top bar's status chip for the active NAS's route.
struct ConnectionChip {
    QString label;
    QString tone;

    bool operator==(const ConnectionChip &) const = default;
};

// "App only" (neutral) is an offline NAS that could still be reached directly
// if this build had a P2P client: its only usable remote route is P2P.
ConnectionChip connectionChipFor(ConnTransport transport, const std::optional<ConnectionProfile> &activeProfile,
                                 bool hasP2pClient);

} // namespace kestrova
