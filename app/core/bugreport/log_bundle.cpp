/*
 * Shrinks the report's log lines until their gzipped JSON fits the byte limit, rebuilding and
 * recompressing the whole document after each trim.
 */
#include "core/bugreport/log_bundle.h"

#include "core/bugreport/gzip.h"

namespace kestrova {
namespace {

void dropOldestTenth(std::vector<LogEntry> &lines)
{
    const std::size_t n = lines.size();
    // Rounds up and drops at least one line, so every round makes progress: 25 lines lose 3, and 5
    // lines lose 1.
    const std::size_t dropped = std::max<std::size_t>(1, (n + 9) / 10);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, n)));
}

} // namespace

QByteArray gzipLogs(const BugReport &report, qsizetype limit)
{
    std::vector<LogEntry> current = report.logs();
    std::vector<LogEntry> previous = report.previousSessionLogs();
    for (;;) {
        const QByteArray bundle =
            gzipBytes(QByteArray::fromStdString(json::compactUtf8(BugReport::logsJson(current, previous))));
        // Once both lists are empty, the bundle is returned even if it is still over the limit.
        if (bundle.size() <= limit || (current.empty() && previous.empty()))
            return bundle;
        dropOldestTenth(previous.empty() ? current : previous);
    }
}

} // namespace kestrova
