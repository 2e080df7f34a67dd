#pragma once

#include "platform/time/timestamp.h"

#include <chrono>
#include <optional>

namespace kestrova {

// Back-off of direct connection attempts: the wait doubles after each failure
// up to a ceiling, and up to a higher ceiling once failures pile up; a
// connection that survives long enough starts it over.
class P2pBackoffPolicy {
public:
    using Duration = std::chrono::milliseconds;

    struct Settings {
        Duration floor = std::chrono::seconds(10);
        Duration ceiling = std::chrono::seconds(60);
        Duration raisedCeiling = std::chrono::seconds(300);
        int failureCeilingThreshold = 5;
        Duration survivalThreshold = std::chrono::seconds(60);
    };

    P2pBackoffPolicy() : P2pBackoffPolicy(Settings{}) {}
    explicit P2pBackoffPolicy(Settings settings);

    // After a failed attempt: the wait before the next one.
    Duration arm();
    // A connection was reported; only the first report of it counts.
    void connected(Timestamp now);
    // Starts over once the connection has lasted the survival threshold.
    void tick(Timestamp now);
    void reset();

    const Settings &settings() const { return _settings; }
    Duration nextWait() const { return _nextWait; }
    int failures() const { return _failures; }
    std::optional<Timestamp> connectedAt() const { return _connectedAt; }

private:
    Settings _settings;
    Duration _nextWait;
    int _failures = 0;
    std::optional<Timestamp> _connectedAt;
};

} // namespace kestrova
