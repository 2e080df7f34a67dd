#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kestrova {

// How long each stage of the last connect under a key took, as the library
// reported it. Stages keep the library's order.
struct P2PConnectTiming {
    std::vector<std::pair<QString, qint64>> stages; // stage name, whole milliseconds
    std::optional<QString> failedAt;
    // The candidate gathering found no public address for this device.
    bool gatherDegraded = false;

    // "connect timing: gather=12ms seal=1ms …": the known stages in connect
    // order first, then the others in the library's order.
    QString toLogMessage() const;

    bool operator==(const P2PConnectTiming &) const = default;
};

} // namespace kestrova
