/*
 * While alive, swaps in a sink that appends every entry, and on destruction puts the previous sink
 * back.
 */
#include "support/log_capture.h"

namespace kestrova::testing {

LogCapture::LogCapture()
{
    _previous = installBugReportSink([this](const LogEntry &entry) { _entries.push_back(entry); });
}

LogCapture::~LogCapture()
{
    installBugReportSink(std::move(_previous));
}

QStringList LogCapture::messages(const QString &component) const
{
    // An empty component matches every entry; otherwise only entries whose component is exactly
    // equal are kept.
    QStringList lines;
    for (const auto &entry : _entries)
        if (component.isEmpty() || entry.component == component)
            lines.append(entry.message);
    return lines;
}

} // namespace kestrova::testing
