/*
 * Registers the provider that creates the notifier holding the pending focus NAS id.
 */
#include "features/dashboard/pending_focus_nas.h"

namespace kestrova {

const Provider<StateNotifier<QString>> pendingFocusNasIdProvider{
    "pendingFocusNasId", [](Container &) { return std::make_unique<StateNotifier<QString>>(); }};

} // namespace kestrova
