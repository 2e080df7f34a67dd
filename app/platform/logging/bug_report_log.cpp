#include "platform/logging/bug_report_log.h"

#include "platform/logging/log_category.h"

#include <QMutex>
#include <QMutexLocker>

#include <chrono>

namespace kestrova {
namespace {

// Lines may come from background workers, so the sink is guarded.
QMutex sinkLock;
BugReportSink &currentSink()
{
    static BugReportSink sink;
    return sink;
}

void writeToCategory(const QString &component, LogLevel level, const QString &message)
{
    const QLoggingCategory &category = logCategory(component);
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
    writeToCategory(component, level, message);
    BugReportSink sink;
    {
        QMutexLocker locker(&sinkLock);
        sink = currentSink();
    }
    if (!sink)
        return;
    const auto now = std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now());
    sink(LogEntry{component, level, message, Timestamp(now)});
}

BugReportSink installBugReportSink(BugReportSink sink)
{
    QMutexLocker locker(&sinkLock);
    std::swap(currentSink(), sink);
    return sink;
}

} // namespace kestrova
