#pragma once

#include "platform/logging/log_entry.h"

namespace kestrova {

// Logs the exception being handled as "<headline>: <type>: <its message>", or
// "<headline>: unknown failure" for one of no standard type. Call it only
// inside a catch block.
void logCurrentFailure(const QString &component, LogLevel level, const QString &headline);

} // namespace kestrova
