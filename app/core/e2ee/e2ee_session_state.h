#pragma once

namespace kestrova {

// Whether the encryption session of this device is unlocked: only then is a
// master key held and can encrypted items be read. It starts locked.
struct E2eeSessionState {
    bool unlocked = false;

    bool operator==(const E2eeSessionState &) const = default;
};

} // namespace kestrova
