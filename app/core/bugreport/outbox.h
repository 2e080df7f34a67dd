#pragma once

#include "core/bugreport/multi_sink.h"
#include "platform/async/shared_result.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace kestrova {

// Makes a submitted report durable, then delivers it to every sink of the
// set, each on its own retry schedule, until every sink has a final outcome.
// A report lives in its own folder: staged under ".tmp-<id>" in "pending",
// moved into place by one rename, re-read at every pass, and moved to "sent"
// once every sink succeeded or gave up. There is no timer: a pass runs when
// asked (at start, after a submit, when the device comes online) and skips
// the sinks whose retry time has not come. Its file reads and writes run on a
// worker, never on the UI thread.
class Outbox {
public:
    static constexpr std::chrono::seconds baseDelay{30};
    static constexpr std::chrono::seconds maxDelay{3600};
    static constexpr int attemptCeiling = 400;
    static constexpr std::chrono::hours expiry{24 * 7};
    static constexpr int sentKept = 50;

    // Called at the named points of a write (on the worker that writes); a
    // test throws from it to stop the program there, as a crash would.
    using FaultHook = std::function<void(std::string_view point)>;

    Outbox(QString root, std::shared_ptr<MultiSink> sinks, Clock &clock);

    const QString &root() const { return _root; }

    // Completes once the report is on disk; fails with the file system's error.
    QCoro::Task<> enqueue(BugReport report);
    // Starts a flush loop or joins the running one.
    QCoro::Task<> flush();
    // Reports waiting in "pending", by id.
    QStringList pendingIds() const;
    QStringList sentIds() const;

    void setFaultHook(FaultHook hook) { _faultHook = std::move(hook); }

    // min(30 s × 2^(attempts − 1), 1 h).
    static std::chrono::seconds retryDelay(int attempts);

private:
    QCoro::Task<> runFlushLoop();
    QCoro::Task<> flushAll();
    QCoro::Task<> flushOne(QString directory);
    bool allFinal(const Json &sinks) const;
    QString pendingDir() const;
    QString sentDir() const;

    const QString _root;
    std::shared_ptr<MultiSink> _sinks;
    Clock &_clock;
    std::shared_ptr<SharedResult<void>> _running;
    quint64 _enqueueCount = 0;
    FaultHook _faultHook;
};

} // namespace kestrova
