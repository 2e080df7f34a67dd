#pragma once

#include "platform/state/container.h"
#include "platform/state/state_notifier.h"

namespace kestrova {

// Whether the encryption session of this device is unlocked: only then is a
// master key held and can encrypted items be read. It starts locked.
struct E2eeSessionState {
    bool unlocked = false;

    bool operator==(const E2eeSessionState &) const = default;
};

// The session state the rest of the application watches; the encryption
// session publishes it.
inline const Provider<StateNotifier<E2eeSessionState>> e2eeSessionProvider{
    "e2eeSession", [](Container &) { return std::make_unique<StateNotifier<E2eeSessionState>>(); }};

} // namespace kestrova
