#pragma once

#include "core/nas/conn_transport.h"

#include <QString>

#include <optional>

namespace kestrova {

// A base URL that answered as the expected NAS, and the kind of its route.
struct ResolvedEndpoint {
    QString url;
    ConnTransport transport = ConnTransport::offline;
    bool operator==(const ResolvedEndpoint &) const = default;
};

// The result of an endpoint race; no winner means no candidate answered.
struct RaceOutcome {
    std::optional<ResolvedEndpoint> winner;
    bool operator==(const RaceOutcome &) const = default;
};

} // namespace kestrova
