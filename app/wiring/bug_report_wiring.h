#pragma once

#include "core/bugreport/bug_report_config.h"
#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// The configuration of bug reporting from the application's own state: its
// signals, the NAS and cloud sinks, the device's online state and the cloud
// identity of the person who makes a report.
QCoro::Task<BugReportConfig> buildBugReportConfig(Container &container);

// Builds the configuration and installs bug reporting; failures pass on.
QCoro::Task<> installBugReport(Container &container);

} // namespace kestrova
