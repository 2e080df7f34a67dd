#include "wiring/background_task.h"

#include "core/connection/nas_sign_in_keeper.h"
#include "core/identity/firebase_auth_service.h"
#include "core/identity/local_identity_guard.h"
#include "features/phone_backup/phone_backup_in_background.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

const QString backgroundComponent = QStringLiteral("background");

} // namespace

QCoro::Task<bool> bootstrapBackgroundIdentity(Container &container)
{
    try {
        const auto user = co_await container.read(firebaseAuthServiceProvider).getCurrentUser();
        co_await container.read(localIdentityGuardProvider).ensure(user ? std::optional(user->uid) : std::nullopt);
        co_return true;
    } catch (...) {
        ignoreFailure(backgroundComponent, QStringLiteral("making the local data follow the signed-in user"));
    }
    co_return false;
}

QCoro::Task<bool> runBackgroundTask(QString taskName)
{
    Container container;
    container.overrideWithValue(phoneBackupInBackgroundProvider, true);
    bool succeeded = false;
    try {
        if (co_await bootstrapBackgroundIdentity(container)) {
            co_await container.read(nasSignInKeeperProvider).keepAllFresh();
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
    executor(runBackgroundTask);
}

} // namespace kestrova
