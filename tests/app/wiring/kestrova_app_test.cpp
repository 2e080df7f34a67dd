// The root object's start: what it sets going before the first screen.

#include "core/account/revocation_pending_store.h"
#include "core/account/revocation_store.h"
#include "core/discovery/local_nas_probe.h"
#include "core/tray/tray_platform.h"
#include "features/auth/auth_controller.h"
#include "features/mount/mount_controller.h"
#include "features/offline/offline_controller.h"
#include "features/phone_backup/phone_backup_on_open.h"
#include "features/sync/sync_agent.h"
#include "platform/state/container.h"
#include "support/fake_tray_platform.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "wiring/kestrova_app.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

namespace kestrova {
namespace {

using namespace testing;

// Remembers the revocations asked of it and takes them off the pending list,
// as the cloud store does when the cloud accepts them.
class AcceptingRevocationStore final : public RevocationStore {
public:
    // Keeps a reference to the pending list it clears; the pending store must outlive this object.
    explicit AcceptingRevocationStore(RevocationPendingStore &pending) : _pending(pending) {}

    QCoro::Task<> request(QString deviceId, std::optional<QString> registryKey) override
    {
        // A missing registry key is recorded as an empty string, which the test expects for nas-b.
        requested.emplace_back(deviceId, registryKey.value_or(QString()));
        // The pending entry is removed only after the request is recorded.
        auto removing = _pending.remove(deviceId);
        co_await std::move(removing);
    }
    QCoro::Task<> withdraw(QString, std::optional<QString>) override { co_return; }

    std::vector<std::pair<QString, QString>> requested;

private:
    RevocationPendingStore &_pending;
};

TEST(KestrovaAppTest, RevocationsLeftPendingGoOutAgainAtStart)
{
    TestSecureStorage storage;
    Container container;
    storage.installIn(container);
    container.overrideWithValue(isDesktopPlatformProvider, false);
    AcceptingRevocationStore *revocations = nullptr;
    // revocations is set only when the container builds the store, so the wait below checks it for
    // null first.
    container.override(revocationStoreProvider, [&revocations](Container &c) {
        auto made = std::make_unique<AcceptingRevocationStore>(c.read(revocationPendingStoreProvider));
        revocations = made.get();
        return std::unique_ptr<RevocationStore>(std::move(made));
    });
    // Two revocations are left pending before the root object exists, one with a registry key and
    // one without.
    RevocationPendingStore &pending = container.read(revocationPendingStoreProvider);
    runTask(pending.add(QStringLiteral("nas-a"), QStringLiteral("reg-a")));
    runTask(pending.add(QStringLiteral("nas-b"), std::nullopt));

    QQuickWindow window;
    {
        // The inner scope destroys the app before the checks below run.
        KestrovaApp app(container, window);
        ASSERT_TRUE(waitUntil([&] { return revocations && revocations->requested.size() == 2; }));
    }
    EXPECT_EQ(revocations->requested,
              (std::vector<std::pair<QString, QString>>{{"nas-a", "reg-a"}, {"nas-b", ""}}));
    // Each accepted revocation was taken off the pending list.
    EXPECT_TRUE(runTask(pending.read()).isEmpty());
    container.dispose();
}

// Writes down, in one log, what the root object asks of the subsystems it
// starts: mounting, offline copies, phone backups and folder sync.
class RecordingSubsystems final : public MountController,
                                  public OfflineController,
                                  public OfflineMandateDrainer,
                                  public PhoneBackupOnOpen,
                                  public SyncAgent {
public:
    // Each provider gets its own instance, all appending to the fixture's single log, so the log
    // shows the order of calls across subsystems.
    explicit RecordingSubsystems(QStringList &log) : _log(log) {}

    QCoro::Task<> ensureMounted(bool explicitRequest) override
    {
        // The bool is formatted as 0 or 1, as the expected logs show.
        _log.append(QStringLiteral("ensureMounted explicit=%1").arg(explicitRequest));
        co_return;
    }
    QCoro::Task<> unmountAll(bool) override { co_return; }
    QCoro::Task<> runNow() override { co_return; }
    QCoro::Task<> syncEditsNow(bool manual) override
    {
        _log.append(QStringLiteral("syncEditsNow manual=%1").arg(manual));
        co_return;
    }
    QCoro::Task<> drainAll() override
    {
        _log.append(QStringLiteral("drainAll"));
        co_return;
    }
    void onAuthenticated(Qt::ApplicationState) override { _log.append(QStringLiteral("onAuthenticated")); }
    void onResume() override { _log.append(QStringLiteral("onResume")); }
    void start() override { _log.append(QStringLiteral("sync start")); }
    void stop() override { _log.append(QStringLiteral("sync stop")); }

private:
    QStringList &_log;
};

// A sign-in state the test moves by hand.
class MovableAuth final : public AuthController {
public:
    using AuthController::AuthController;
    void moveTo(AuthStatus status) { setState(AuthState{.status = status}); }
};

class KestrovaAppSubsystemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage.installIn(container);
        overrideWithRecorder<MountController>(mountControllerProvider);
        overrideWithRecorder<OfflineController>(offlineControllerProvider);
        overrideWithRecorder<OfflineMandateDrainer>(offlineMandateDrainerProvider);
        overrideWithRecorder<PhoneBackupOnOpen>(phoneBackupOnOpenProvider);
        overrideWithRecorder<SyncAgent>(syncAgentProvider);
        container.override(trayPlatformProvider,
                           [](Container &) -> std::unique_ptr<TrayPlatform> { return std::make_unique<FakeTray>(); });
        container.override(authControllerProvider, [this](Container &) {
            // The controller starts fully authenticated, so the root object sees a signed-in user
            // from its start.
            auto made = std::make_unique<MovableAuth>(AuthState{.status = AuthStatus::fullyAuthenticated});
            auth = made.get();
            return std::unique_ptr<AuthController>(std::move(made));
        });
    }
    void TearDown() override { container.dispose(); }

    template <class Interface>
    void overrideWithRecorder(const Provider<Interface> &provider)
    {
        // Each provider's factory builds a fresh recorder, returned as that provider's interface.
        container.override(provider, [this](Container &) -> std::unique_ptr<Interface> {
            return std::make_unique<RecordingSubsystems>(log);
        });
    }

    TestSecureStorage storage;
    Container container;
    QStringList log;
    MovableAuth *auth = nullptr;
};

TEST_F(KestrovaAppSubsystemsTest, FolderSyncRunsWhileTheRootObjectLivesAndEachSignInRunsTheOnOpenBackups)
{
    QQuickWindow window;
    {
        KestrovaApp app(container, window);
        // Constructing the app starts folder sync and, since the user is already signed in, runs
        // the on-open backups.
        EXPECT_EQ(log, QStringList({"sync start", "onAuthenticated"})) << "already signed in at start";
        log.clear();

        // Signing out and in again counts as one sign-in; the repeated fullyAuthenticated is no
        // new one.
        auth->moveTo(AuthStatus::unauthenticated);
        auth->moveTo(AuthStatus::fullyAuthenticated);
        auth->moveTo(AuthStatus::fullyAuthenticated);
        EXPECT_EQ(log, QStringList({"onAuthenticated"})) << "once per sign-in, not per state change";
        log.clear();
    }
    // Destroying the app stops folder sync and asks nothing else of the subsystems.
    EXPECT_EQ(log, QStringList({"sync stop"}));
}

TEST_F(KestrovaAppSubsystemsTest, ComingBackMountsUploadsOfflineEditsDrainsAndRunsTheOnOpenBackups)
{
    QQuickWindow window;
    KestrovaApp app(container, window);
    log.clear();
    // Resuming runs, in this order: a non-explicit mount, a non-manual upload of offline edits, a
    // mandate drain and the on-resume backups.
    app.onResume();
    EXPECT_EQ(log, QStringList({"ensureMounted explicit=0", "syncEditsNow manual=0", "drainAll", "onResume"}));
}

} // namespace
} // namespace kestrova
