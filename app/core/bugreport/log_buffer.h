#pragma once

#include "platform/logging/log_entry.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <vector>

namespace kestrova {

class FileLogStore;

// The current session's last 500 log lines in memory, the previous session's
// lines read at start, and the hook that copies Qt's own messages (QML
// errors, warnings, debug prints) into the log. Lives on the UI thread; lines
// recorded from other threads are handed over to it.
class LogBuffer final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t capacity = 500;
    // Components of the lines the hook copies.
    static constexpr auto printComponent = "print";
    static constexpr auto frameworkComponent = "framework";

    explicit LogBuffer(FileLogStore &store);
    ~LogBuffer() override;

    // Appends to the ring and queues the line for the file without waiting.
    void record(const LogEntry &entry);
    // Reads and rotates the files; awaited once before anything is recorded.
    QCoro::Task<> open();
    std::vector<LogEntry> snapshot() const { return {_entries.begin(), _entries.end()}; }
    const std::vector<LogEntry> &previousSession() const { return _previousEntries; }
    // Completes when every line recorded so far is on disk.
    QCoro::Task<> flush();

    void installErrorHooks();
    void uninstallErrorHooks();
    bool hooksInstalled() const { return _hooksInstalled; }

private:
    static void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    FileLogStore &_store;
    std::deque<LogEntry> _entries;
    std::vector<LogEntry> _previousEntries;
    bool _hooksInstalled = false;
};

} // namespace kestrova
