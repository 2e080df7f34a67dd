#pragma once

#include "platform/logging/log_entry.h"

#include <functional>

namespace kestrova {

// The one logging call of the application. It does nothing until bug
// reporting installs a sink; a test installs one to capture lines.
void bugReportLog(const QString &component, LogLevel level, const QString &message);

using BugReportSink = std::function<void(const LogEntry &)>;

// Installs the sink that receives every line (an empty function removes it)
// and gives back the one it replaced.
BugReportSink installBugReportSink(BugReportSink sink);

} // namespace kestrova
