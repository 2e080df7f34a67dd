/*
 * Defines the four event counters as providers that each start at zero, and the one step that
 * raises a counter.
 */
#include "core/events/event_signals.h"

namespace kestrova {
namespace {

std::unique_ptr<EventSignal> zero(Container &)
{
    return std::make_unique<EventSignal>(0);
}

} // namespace

const Provider<EventSignal> mediaEventSignalProvider{"mediaEventSignal", zero};
const Provider<EventSignal> driveEventSignalProvider{"driveEventSignal", zero};
const Provider<EventSignal> membersEventSignalProvider{"membersEventSignal", zero};
const Provider<EventSignal> albumImportEventSignalProvider{"albumImportEventSignal", zero};

void bump(EventSignal &signal)
{
    // Reads the value, then sets it one higher; nothing here ever lowers a counter.
    signal.set(signal.value() + 1);
}

} // namespace kestrova
