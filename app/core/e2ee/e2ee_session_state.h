#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

namespace kestrova {

// Whether the encryption session of this device is unlocked: only then is a
// master key held and can encrypted items be read. It starts locked.
struct E2eeSessionState {
    bool unlocked = false;

    bool operator==(const E2eeSessionState &) const = default;
};

// The session as every listing of NAS items sees it; the session controller
// moves it when it unlocks and locks.
extern const Provider<StateNotifier<E2eeSessionState>> e2eeSessionProvider;

} // namespace kestrova
