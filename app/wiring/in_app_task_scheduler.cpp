/*
 * Runs background task bodies on a timer inside the running program: accept stores the body and
 * starts the periodic timer, each timeout calls runDue, and runDue starts runEveryTask detached
 * unless a run is still going.
 */
#include "wiring/in_app_task_scheduler.h"

#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/time/clock.h"
#include "platform/time/timer.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString schedulerComponent = QStringLiteral("background");

} // namespace

InAppTaskScheduler::InAppTaskScheduler(Clock &clock, QObject *parent) : QObject(parent), _timer(clock.createTimer())
{
    connect(_timer.get(), &Timer::timeout, this, &InAppTaskScheduler::runDue);
}

InAppTaskScheduler::~InAppTaskScheduler() = default;

void InAppTaskScheduler::accept(BackgroundTaskBody body)
{
    _body = std::move(body);
    _timer->start(period);
}

void InAppTaskScheduler::runDue()
{
    // A run longer than the period is not overlapped by the next one.
    if (_running)
        return;
    detach(runEveryTask(), this, schedulerComponent);
}

QCoro::Task<> InAppTaskScheduler::runEveryTask()
{
    QPointer self(this);
    // The body is copied, so an accept during a run affects only later runs.
    const BackgroundTaskBody body = _body;
    _running = true;
    for (const QString &name : taskNames) {
        const bool succeeded = co_await body(name);
        // Returns without touching members if the scheduler was destroyed during the await.
        if (!self)
            co_return;
        // A failed task is logged and the loop goes on to the next name.
        if (!succeeded)
            bugReportLog(schedulerComponent, LogLevel::warn, name + QStringLiteral(" did not finish"));
    }
    _running = false;
}

} // namespace kestrova
