/*
 * Runs one background task in a container of its own. It marks the container as running in the
 * background, lets the caller adjust providers, and makes sure the local data belongs to the
 * signed-in user. Only then does it do the task's named work, followed by draining offline
 * mandates and refreshing NAS sign-ins. Any failure is logged and turns the result false. The
 * container is disposed on every path, because both failures are caught.
 */
#include "wiring/background_task.h"

#include "core/connection/nas_sign_in_keeper.h"
#include "core/identity/firebase_auth_service.h"
#include "core/identity/local_identity_guard.h"
#include "features/offline/offline_controller.h"
#include "features/phone_backup/phone_backup_in_background.h"
#include "features/phone_backup/phone_backup_on_open.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

const QString backgroundComponent = QStringLiteral("background");

bool isOfflineCacheTask(const QString &taskName)
{
    // Either name selects the offline cache run.
    return taskName == QLatin1String("offlineCacheTask") || taskName == QLatin1String("kestrova-offline-cache");
}

// What the task's name asks for, then what every run does.
QCoro::Task<> runBackgroundWork(Container &container, QString taskName)
{
    // A name matching neither task runs no named work but still does the draining and sign-in
    // refresh below.
    if (isOfflineCacheTask(taskName)) {
        auto offlineRun = container.read(offlineControllerProvider).runNow();
        co_await std::move(offlineRun);
    } else if (isPhoneBackupTask(taskName)) {
        auto backups = runAllDue(container);
        co_await std::move(backups);
    }
    // A throw from the named work skips this housekeeping and reaches the catch in
    // runBackgroundTask.
    auto draining = container.read(offlineMandateDrainerProvider).drainAll();
    co_await std::move(draining);
    auto keepingFresh = container.read(nasSignInKeeperProvider).keepAllFresh();
    co_await std::move(keepingFresh);
}

} // namespace

QCoro::Task<bool> bootstrapBackgroundIdentity(Container &container)
{
    try {
        // A throw from getting the user or from ensure is caught below and yields false instead of
        // propagating.
        const auto user = co_await container.read(firebaseAuthServiceProvider).getCurrentUser();
        // Named: GCC 12 destroys the result of a ?: inside a co_await expression twice.
        const std::optional<QString> uid = user ? std::optional(user->uid) : std::nullopt;
        co_await container.read(localIdentityGuardProvider).ensure(uid);
        co_return true;
    } catch (...) {
        ignoreFailure(backgroundComponent, QStringLiteral("making the local data follow the signed-in user"));
    }
    co_return false;
}

QCoro::Task<bool> runBackgroundTask(QString taskName, BackgroundContainerSetup setup)
{
    Container container;
    // setup runs after this, so it may override the background flag as well as other providers.
    container.overrideWithValue(phoneBackupInBackgroundProvider, true);
    if (setup)
        setup(container);
    bool succeeded = false;
    try {
        auto bootstrapping = bootstrapBackgroundIdentity(container);
        // A false result skips all work and only logs a warning; succeeded stays false.
        if (co_await std::move(bootstrapping)) {
            auto working = runBackgroundWork(container, taskName);
            co_await std::move(working);
            succeeded = true;
        } else {
            bugReportLog(backgroundComponent, LogLevel::warn,
                         QStringLiteral("%1: skipped, the local data may belong to another user").arg(taskName));
        }
    } catch (...) {
        ignoreFailure(backgroundComponent, taskName);
    }
    container.dispose();
    co_return succeeded;
}

void callbackDispatcher(const BackgroundTaskExecutor &executor)
{
    // Each run gets a fresh container and no setup.
    executor([](QString taskName) { return runBackgroundTask(std::move(taskName)); });
}

} // namespace kestrova
