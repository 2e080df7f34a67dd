#pragma once

#include "platform/logging/log_entry.h"

#include <functional>

namespace kestrova {

// The one logging call of the application. The line goes at once to the Qt
// logging category "kestrova.<component>" (see logCategory), and to the sink
// once bug reporting installs one; a test installs one to capture lines.
void bugReportLog(const QString &component, LogLevel level, const QString &message);

using BugReportSink = std::function<void(const LogEntry &)>;

// Installs the sink that receives every line (an empty function removes it)
// and gives back the one it replaced.
BugReportSink installBugReportSink(BugReportSink sink);

} // namespace kestrova
