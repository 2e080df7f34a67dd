#pragma once

#include "core/connection/endpoint_race.h"
#include "core/nas/connection_profile.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kestrova {

// Probes the local addresses that a NAS reached remotely reports for itself
// (`reported`, its own profile) one after another, and gives `known` with the
// first address that answered leading its LAN list and the reported port; none
// when no address answered. `keepGoing` is asked after every probe; the search
// ends without a result once it says no.
QCoro::Task<std::optional<ConnectionProfile>> probeLanHints(ConnectionProfile known, ConnectionProfile reported,
                                                            EndpointProbe probe, std::function<bool()> keepGoing);

} // namespace kestrova
