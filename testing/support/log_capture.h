/*
 * Declares a scoped capture: building one sends bug-report log entries into _entries, and
 * destroying it restores the sink kept in _previous.
 */
#pragma once

#include "platform/logging/bug_report_log.h"

#include <QStringList>

#include <vector>

namespace kestrova::testing {

// Collects bug-report log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Not copyable, because the installed sink captures this object's address.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const std::vector<LogEntry> &entries() const { return _entries; }
    QStringList messages(const QString &component = {}) const;

private:
    std::vector<LogEntry> _entries;
    BugReportSink _previous;
};

} // namespace kestrova::testing
