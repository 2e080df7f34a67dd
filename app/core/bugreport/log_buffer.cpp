/*
 * Keeps the current session's log lines in a bounded in-memory ring and mirrors each line to the
 * file store as compact JSON. open reads the store's lines from before rotation into the
 * previous-session list. installErrorHooks puts onQtMessage in front of Qt's message handler, and
 * the hook reaches this buffer through a mutex-guarded global because Qt may call the handler from
 * any thread.
 */
#include "core/bugreport/log_buffer.h"

#include "core/bugreport/file_log_store.h"
#include "core/bugreport/log_entry_json.h"
#include "platform/logging/redact_secrets.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <chrono>

namespace kestrova {
namespace {

// Qt takes its message handler as a plain function, so the hooked buffer
// and the handler it replaced are kept here.
struct MessageHook {
    // Guards buffer and saved, which install, uninstall and the handler on any thread all touch.
    QMutex lock;
    // QPointer becomes null once the buffer is destroyed, so a late message is only forwarded.
    QPointer<LogBuffer> buffer;
    QtMessageHandler saved = nullptr;
};

MessageHook &messageHook()
{
    static MessageHook hook;
    return hook;
}

Timestamp logNow()
{
    return Timestamp(std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now()));
}

} // namespace

LogBuffer::LogBuffer(FileLogStore &store) : _store(store) {}

LogBuffer::~LogBuffer()
{
    // Puts back the handler saved at install, so Qt stops calling onQtMessage for this buffer.
    if (_hooksInstalled)
        uninstallErrorHooks();
}

void LogBuffer::record(const LogEntry &entry)
{
    // The queued call copies the entry and runs record again on the buffer's own thread, so the
    // ring is appended there only.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, entry] { record(entry); }, Qt::QueuedConnection);
        return;
    }
    _entries.push_back(entry);
    // The oldest lines go first: the 501st record drops one line and keeps the newest 500.
    while (_entries.size() > capacity)
        _entries.pop_front();
    _store.append(json::compact(logEntryToJson(entry)));
}

QCoro::Task<> LogBuffer::open()
{
    const QStringList lines = co_await _store.openAndRotate();
    std::vector<LogEntry> previous;
    for (const QString &line : lines) {
        const auto object = json::parseObject(line);
        if (!object)
            continue;
        try {
            previous.push_back(logEntryFromJson(*object));
        } catch (const JsonDecodeError &) {
            // A line torn by a crash or written in another shape: skipped.
        }
    }
    // Keeps the newest lines: 620 decoded lines lose their first 120.
    if (previous.size() > capacity)
        previous.erase(previous.begin(), previous.end() - static_cast<std::ptrdiff_t>(capacity));
    _previousEntries = std::move(previous);
}

QCoro::Task<> LogBuffer::flush()
{
    co_await _store.flush();
}

void LogBuffer::installErrorHooks()
{
    MessageHook &hook = messageHook();
    QMutexLocker locker(&hook.lock);
    hook.buffer = this;
    // The returned previous handler is what onQtMessage chains to.
    hook.saved = qInstallMessageHandler(&LogBuffer::onQtMessage);
    _hooksInstalled = true;
}

void LogBuffer::uninstallErrorHooks()
{
    MessageHook &hook = messageHook();
    QMutexLocker locker(&hook.lock);
    qInstallMessageHandler(hook.saved);
    hook.buffer = nullptr;
    hook.saved = nullptr;
    _hooksInstalled = false;
}

void LogBuffer::onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    MessageHook &hook = messageHook();
    QtMessageHandler saved = nullptr;
    QPointer<LogBuffer> buffer;
    {
        QMutexLocker locker(&hook.lock);
        saved = hook.saved;
        buffer = hook.buffer;
    }
    // The application's own lines reach the log through bugReportLog already.
    const bool ownLine = context.category && QLatin1String(context.category).startsWith(QLatin1String("kestrova."));
    if (buffer && !ownLine) {
        // Debug and info messages are recorded as debug under "print"; every other type is
        // recorded as error under "framework".
        const bool printed = type == QtDebugMsg || type == QtInfoMsg;
        buffer->record(LogEntry{QLatin1String(printed ? printComponent : frameworkComponent),
                                printed ? LogLevel::debug : LogLevel::error, redactSecrets(message), logNow()});
    }
    if (saved) // Qt hands back its default handler when none was set
        saved(type, context, message);
}

} // namespace kestrova
