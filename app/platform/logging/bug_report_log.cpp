/*
 * Routes each log line to its Qt category and to an optional process-wide sink. The sink lives in
 * a function-local static guarded by a mutex. bugReportLog copies the sink under the lock and
 * calls the copy after releasing it. A sink may therefore log or install another sink without
 * deadlocking, and a line can still reach a sink that was just replaced.
 */
#include "platform/logging/bug_report_log.h"

#include "platform/logging/log_category.h"
#include "platform/logging/redact_secrets.h"

#include <QMutex>
#include <QMutexLocker>

#include <chrono>

namespace kestrova {
namespace {

// Lines may come from background workers, so the sink is guarded.
QMutex sinkLock;
BugReportSink &currentSink()
{
    // Function-local, so the sink is constructed on first use rather than depending on static
    // initialization order.
    static BugReportSink sink;
    return sink;
}

QtMsgType messageType(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QtDebugMsg;
    case LogLevel::info: return QtInfoMsg;
    case LogLevel::warn: return QtWarningMsg;
    case LogLevel::error: return QtCriticalMsg;
    }
    // Reached only for a value outside the four enumerators.
    return QtInfoMsg;
}

void writeToCategory(const QLoggingCategory &category, LogLevel level, const QString &message)
{
    switch (level) {
    case LogLevel::debug: qCDebug(category).noquote() << message; break;
    case LogLevel::info: qCInfo(category).noquote() << message; break;
    case LogLevel::warn: qCWarning(category).noquote() << message; break;
    case LogLevel::error: qCCritical(category).noquote() << message; break;
    }
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return QStringLiteral("debug");
    case LogLevel::info: return QStringLiteral("info");
    case LogLevel::warn: return QStringLiteral("warn");
    case LogLevel::error: return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

void bugReportLog(const QString &component, LogLevel level, const QString &message)
{
    BugReportSink sink;
    {
        QMutexLocker locker(&sinkLock);
        sink = currentSink();
    }
    const QLoggingCategory &category = logCategory(component);
    const bool toCategory = category.isEnabled(messageType(level));
    // When neither destination takes the line, redaction and timestamping are skipped entirely.
    if (!sink && !toCategory)
        return;
    // Redacted once, before the line goes anywhere: the console is no safer
    // place for a token than the log file.
    const QString redacted = redactSecrets(message);
    if (toCategory)
        writeToCategory(category, level, redacted);
    if (!sink)
        return;
    // The wall-clock time is truncated to Microseconds precision before being stored in the entry.
    const auto now = std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now());
    sink(LogEntry{component, level, redacted, Timestamp(now)});
}

BugReportSink installBugReportSink(BugReportSink sink)
{
    QMutexLocker locker(&sinkLock);
    // The swap leaves the previous sink in the parameter, which is then returned to the caller.
    std::swap(currentSink(), sink);
    return sink;
}

} // namespace kestrova
