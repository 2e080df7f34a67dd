#pragma once

#include "platform/time/timestamp.h"

#include <chrono>
#include <map>
#include <optional>

namespace kestrova {

class Clock;

// The transfers running over the active NAS's route. A transfer that moved
// bytes within the hold window holds the route; a move to the LAN may still
// happen once every transfer is at a piece boundary and no answer was
// confirmed within the window.
class TransferHolds {
public:
    // A registered transfer (the transfer code passes its own run object).
    using Key = const void *;

    static constexpr std::chrono::seconds holdWindow{10};

    explicit TransferHolds(Clock &clock) : _clock(clock) {}

    void pieceStarted(Key key) { _transfers[key] = false; }
    // Notes the boundary; true when a put-off move to the LAN may go now (it
    // is no longer pending then).
    bool pieceEnded(Key key);
    // Forgets the transfer; true when no transfer is left and none had a
    // confirmed answer within the window (the hold then ends).
    bool stopped(Key key);
    // Bytes moved over the route; `confirmed` when the NAS answered.
    void progressed(bool confirmed);

    bool held() const;
    bool lanSwitchable() const;
    // A move to the LAN was put off by a transfer: tried at the next boundary.
    void putOffLanSwitch() { _lanSwitchPending = true; }
    // A fresh episode: no progress, no transfer at a boundary, nothing put off.
    void reset();

private:
    bool _receiveHeld() const;

    Clock &_clock;
    std::map<Key, bool> _transfers; // true at a piece boundary
    std::optional<Timestamp> _lastProgress;
    std::optional<Timestamp> _lastConfirmedProgress;
    bool _lanSwitchPending = false;
};

} // namespace kestrova
