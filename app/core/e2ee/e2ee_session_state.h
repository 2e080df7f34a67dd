#pragma once

namespace kestrova {

// Whether the encryption session of this device is unlocked: only then is a
// master key held and can encrypted items be read. It starts locked.
struct E2eeSessionState {
    bool unlocked = false;

    static E2eeSessionState locked() { return {false}; }
    static E2eeSessionState unlockedState() { return {true}; }
    bool operator==(const E2eeSessionState &) const = default;
};

} // namespace kestrova
