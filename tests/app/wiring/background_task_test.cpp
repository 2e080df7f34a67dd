// The background task body: what each task name runs in its own container,
// and when the run counts as failed.

#include "core/identity/local_identity_guard.h"
#include "features/offline/offline_controller.h"
#include "support/fake_firebase_auth.h"
#include "support/run_task.h"
#include "support/test_secure_storage.h"
#include "wiring/background_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrova {
namespace {

// Writes down the offline work asked of it; draining fails when told to.
class RecordingOffline final : public OfflineController, public OfflineMandateDrainer {
public:
    // The log is held by reference; it belongs to the BackgroundRun in runTaskNamed, which
    // outlives the task.
    RecordingOffline(QStringList &log, bool drainFails) : _log(log), _drainFails(drainFails) {}

    QCoro::Task<> runNow() override
    {
        _log.append(QStringLiteral("runNow"));
        co_return;
    }
    // The bool is ignored; only the call is logged.
    QCoro::Task<> syncEditsNow(bool) override
    {
        _log.append(QStringLiteral("syncEditsNow"));
        co_return;
    }
    // Logs before throwing, so a failed drain still appears in the recorded work.
    QCoro::Task<> drainAll() override
    {
        _log.append(QStringLiteral("drainAll"));
        if (_drainFails)
            throw std::runtime_error("the mandate store is unreadable");
        co_return;
    }

private:
    QStringList &_log;
    bool _drainFails;
};

class UnreadableCloudUser final : public testing::FakeFirebaseAuth {
public:
    QCoro::Task<std::optional<FirebaseAuthUser>> getCurrentUser() override
    {
        // The co_return below is never reached, but it makes this a coroutine, so the exception is
        // carried by the returned task and raised where the task is awaited, not at the call.
        throw std::runtime_error("the cloud session could not be read");
        co_return std::nullopt;
    }
};

struct BackgroundRun {
    bool succeeded = false;
    QStringList offlineWork;
    // Whom this install's local state belongs to afterwards.
    std::optional<QString> localOwner;
};

// `cloudUser`: the cloud user signed in on this computer; empty for nobody.
BackgroundRun runTaskNamed(const QString &taskName, bool drainFails = false, bool identityFails = false,
                           const QString &cloudUser = {})
{
    BackgroundRun run;
    const testing::TestSecureStorage storage;
    // runBackgroundTask is given a callback that fills the container it builds for this task, each
    // override replacing a real service with a fake; runTask reports whether the whole run
    // succeeded.
    run.succeeded = testing::runTask(runBackgroundTask(taskName, [&](Container &container) {
        storage.installIn(container);
        // Captures by value, since the factory may run after this callback returns. Without a
        // cloudUser the fake stays signed out.
        container.override(firebaseAuthServiceProvider, [identityFails, cloudUser](Container &) -> std::unique_ptr<FirebaseAuthService> {
            if (identityFails)
                return std::make_unique<UnreadableCloudUser>();
            auto auth = std::make_unique<testing::FakeFirebaseAuth>();
            if (!cloudUser.isEmpty())
                auth->signIn(cloudUser);
            return auth;
        });
        // Controller and drainer are two separate RecordingOffline objects sharing
        // run.offlineWork, so their calls land in one list in the order the task made them.
        container.override(offlineControllerProvider, [&run, drainFails](Container &) -> std::unique_ptr<OfflineController> {
            return std::make_unique<RecordingOffline>(run.offlineWork, drainFails);
        });
        container.override(offlineMandateDrainerProvider, [&run, drainFails](Container &) -> std::unique_ptr<OfflineMandateDrainer> {
            return std::make_unique<RecordingOffline>(run.offlineWork, drainFails);
        });
    }));
    // The owner is read back from the secure storage after the run; without the key, localOwner
    // stays empty.
    if (storage.backend->values().contains(LocalIdentityGuard::ownerKey))
        run.localOwner = storage.backend->values().value(LocalIdentityGuard::ownerKey);
    return run;
}

// Only the offline-cache names, in both spellings, call runNow; every name, an unknown one
// included, ends with drainAll and succeeds.
TEST(BackgroundTaskTest, EachNameRunsItsWorkAndEveryRunDrainsTheMandates)
{
    const struct {
        QString taskName;
        QStringList offlineWork;
    } cases[] = {
        {"offlineCacheTask", {"runNow", "drainAll"}},
        {"kestrova-offline-cache", {"runNow", "drainAll"}},
        {"phoneBackupTask", {"drainAll"}},
        {"kestrova-phone-backup", {"drainAll"}},
        {"somethingElse", {"drainAll"}},
    };
    for (const auto &each : cases) {
        const BackgroundRun run = runTaskNamed(each.taskName);
        EXPECT_TRUE(run.succeeded) << each.taskName.toStdString();
        EXPECT_EQ(run.offlineWork, each.offlineWork) << each.taskName.toStdString();
    }
}

TEST(BackgroundTaskTest, AFailingStepFailsTheRunAndAnUnsureIdentityRunsNoOfflineWork)
{
    // runNow has already run when the drain throws, yet the whole run counts as failed.
    const BackgroundRun drainFailed = runTaskNamed(QStringLiteral("offlineCacheTask"), /*drainFails=*/true);
    EXPECT_FALSE(drainFailed.succeeded);
    EXPECT_EQ(drainFailed.offlineWork, QStringList({"runNow", "drainAll"}));

    // When the signed-in cloud user cannot be read, neither runNow nor drainAll is called.
    const BackgroundRun unsure = runTaskNamed(QStringLiteral("offlineCacheTask"), false, /*identityFails=*/true);
    EXPECT_FALSE(unsure.succeeded);
    EXPECT_TRUE(unsure.offlineWork.isEmpty()) << "no offline work over data that may be another user's";
}

TEST(BackgroundTaskTest, TheLocalStateFollowsTheCloudUserSignedInHere)
{
    // A signed-in cloud user is written as the local owner under LocalIdentityGuard::ownerKey, and
    // the offline work then runs as usual.
    const BackgroundRun run = runTaskNamed(QStringLiteral("offlineCacheTask"), false, false, QStringLiteral("uid-ada"));
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.localOwner, QStringLiteral("uid-ada"));
    EXPECT_EQ(run.offlineWork, QStringList({"runNow", "drainAll"}));
}

} // namespace
} // namespace kestrova
