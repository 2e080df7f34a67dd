#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QString>

namespace kestrova {

// The device id of the NAS the dashboard opens on next ("" for none); set
// after a join or an approved access request.
extern const Provider<StateNotifier<QString>> pendingFocusNasIdProvider;

} // namespace kestrova
