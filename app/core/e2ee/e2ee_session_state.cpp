/*
 * Registers the provider of the session state notifier, which starts locked by E2eeSessionState's
 * default.
 */
#include "core/e2ee/e2ee_session_state.h"

#include "platform/state/container.h"

namespace kestrova {

const Provider<StateNotifier<E2eeSessionState>> e2eeSessionProvider{
    "e2eeSession", [](Container &) { return std::make_unique<StateNotifier<E2eeSessionState>>(); }};

} // namespace kestrova
