#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace kestrova {

class Container;

// Sets up a background task's container before its first read (tests put
// their peers in).
using BackgroundContainerSetup = std::function<void(Container &)>;

// The body a background task scheduler runs, given the task's name: its own
// container, the task's work, the offline and sign-in housekeeping, and true
// when every step succeeded.
QCoro::Task<bool> runBackgroundTask(QString taskName, BackgroundContainerSetup setup = {});

// Makes the per-user local data follow the signed-in cloud user; false when
// that could not be made sure, and then no offline work may run.
QCoro::Task<bool> bootstrapBackgroundIdentity(Container &container);

// Hands the task body to the scheduler's executor.
using BackgroundTaskBody = std::function<QCoro::Task<bool>(QString taskName)>;
using BackgroundTaskExecutor = std::function<void(BackgroundTaskBody)>;
void callbackDispatcher(const BackgroundTaskExecutor &executor);

} // namespace kestrova
