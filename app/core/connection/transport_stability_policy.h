#pragma once

#include "core/nas/conn_transport.h"

#include <functional>
#include <optional>

namespace kestrova {

// Hysteresis of the route kind: a different kind is published only after it
// was observed on several checks in a row, more to move to a preferred route
// than to move away from one.
class TransportStabilityPolicy {
public:
    using Rank = std::function<int(ConnTransport)>;

    explicit TransportStabilityPolicy(Rank rank = connTransportPosition, int upgradeAfter = 3,
                                      int downgradeAfter = 2);

    // The route kind to publish after observing `observed`. `hold` delays moves
    // to a preferred route (a transfer is using the current one) while the
    // count goes on, so the move happens on the first check after the hold.
    ConnTransport evaluate(ConnTransport observed, bool hold = false);
    // Forgets everything: the next observation is published at once.
    void reset();

    std::optional<ConnTransport> committed() const { return _committed; }
    std::optional<ConnTransport> candidate() const { return _candidate; }
    int streak() const { return _streak; }

private:
    ConnTransport commit(ConnTransport transport);

    Rank _rank;
    int _upgradeAfter;
    int _downgradeAfter;
    std::optional<ConnTransport> _committed;
    std::optional<ConnTransport> _candidate;
    int _streak = 0;
};

} // namespace kestrova
