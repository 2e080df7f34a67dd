#pragma once

#include "wiring/background_task.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace kestrova {

class Clock;
class Timer;

// The desktop has no system scheduler that wakes the program for background
// tasks, so the running application runs the task body itself: each task name
// once per period, one run at a time.
class InAppTaskScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes period{15};
    static inline const QStringList taskNames{QStringLiteral("kestrova-offline-cache"),
                                              QStringLiteral("kestrova-phone-backup")};

    explicit InAppTaskScheduler(Clock &clock, QObject *parent = nullptr);
    ~InAppTaskScheduler() override;

    // The executor `callbackDispatcher` hands the body to; runs start a
    // period later.
    void accept(BackgroundTaskBody body);

private:
    void runDue();
    QCoro::Task<> runEveryTask();

    std::unique_ptr<Timer> _timer;
    BackgroundTaskBody _body;
    bool _running = false;
};

} // namespace kestrova
