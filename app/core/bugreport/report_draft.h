#pragma once

#include "core/bugreport/bug_report.h"

#include <optional>
#include <vector>

namespace kestrova {

// What the report sheet shows and sends, taken when it opens; nothing in it
// changes while the sheet is open.
struct ReportDraft {
    QString id;
    Timestamp createdAt;
    SignalMap signalValues;
    std::vector<Breadcrumb> breadcrumbs;
    std::vector<LogEntry> logs;
    std::vector<LogEntry> previousSessionLogs;
    std::optional<Attachment> capturedScreenshot;
};

} // namespace kestrova
