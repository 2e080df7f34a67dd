#pragma once

#include "core/p2p/p2p_failure.h"
#include "core/theme/app_status_tone.h"

#include <QString>

#include <optional>

namespace kestrova {

// What a card standing in for an unreachable NAS says: its status and tone,
// and the sentence that unfolds on a tap.
struct NasOfflineNotice {
    QString status;
    AppStatusTone tone = AppStatusTone::danger;
    QString explanation;

    bool operator==(const NasOfflineNotice &) const = default;
};

// Without a network this computer is the problem, whatever the NAS offers; an
// app-only NAS (direct connections only) is reachable here but not from a
// browser; a last direct attempt that failed at the punch means the network
// blocks direct connections.
NasOfflineNotice nasOfflineNotice(bool hasNetwork, bool appOnly, std::optional<P2PFailure> lastDirectFailure);

} // namespace kestrova
