#pragma once

#include "platform/state/container.h"
#include "platform/state/state_notifier.h"

namespace kestrova {

// Counters of realtime events that screens watch: each only rises, by one per
// matching event, and never resets; a screen compares with what it saw last.
using EventSignal = StateNotifier<quint64>;

// "file:…" and "sync:folder_updated" (media library).
extern const Provider<EventSignal> mediaEventSignalProvider;
// "drive:connected", "drive:disconnected", "drive:error" (dashboard).
extern const Provider<EventSignal> driveEventSignalProvider;
// "acl:changed", "access:approved" (cloud member list).
extern const Provider<EventSignal> membersEventSignalProvider;
// "album_import:progress" (album imports).
extern const Provider<EventSignal> albumImportEventSignalProvider;

void bump(EventSignal &signal);

} // namespace kestrova
