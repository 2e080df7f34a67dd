// Plugs the features into the identity hooks of the core: the device model
// from the desktop-open plug-in, the offline steps of a sign-in, and the state
// each subsystem clears when another cloud identity signs in.
#include "core/account/account_card_store.h"
#include "core/account/revocation_pending_store.h"
#include "core/account/secure_tombstone_notified_store.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/api/offline_queue_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/nas_data_plane.h"
#include "core/identity/device_model.h"
#include "core/identity/install_identity.h"
#include "core/identity/local_identity_guard.h"
#include "core/identity/local_identity_wipes.h"
#include "core/identity/sign_out_steps.h"
#include "core/identity/user_namespace.h"
#include "core/notifications/push_service.h"
#include "core/identity/users_registry.h"
#include "core/nas/connection_profile.h"
#include "core/storage/secure_storage_provider.h"
#include "features/mount/mount_controller.h"
#include "features/offline/background_mandates.h"
#include "features/offline/offline_namespace_migration.h"
#include "features/open/desktop_open.h"
#include "features/open/open_cache_clearing.h"
#include "features/phone_backup/backup_checksum_ledger.h"
#include "features/phone_backup/phone_backup_local_set.h"
#include "features/phone_backup/phone_backup_run_store.h"
#include "features/sync/sync_pair_store.h"
#include "platform/time/clock.h"
#include "wiring/files_wiring.h"
#include "wiring/notifications_wiring.h"

namespace kestrova {
namespace {

// What the screens keep of a user's data in memory, forgotten when the user
// signs out or another one signs in.
void forgetWhatScreensShow(Container &c)
{
    forgetFileBrowser(c);
    forgetNotificationsAndSearch(c);
}

// The changes made offline and what the screens show are both the previous
// user's files.
QCoro::Task<> forgetOfflineChangesAndBrowsing(Container &c)
{
    // The stored queue is emptied before the in-memory views, and only once forgetAll completes;
    // if it throws, the screens keep what they show.
    co_await c.read(offlineQueueStoreProvider).forgetAll();
    forgetWhatScreensShow(c);
}

// Every open NAS session of the previous user, then the connection without a NAS.
QCoro::Task<> purgeAllNasSessions(Container &c)
{
    // Sessions are purged before the connection manager resets, so the reset runs with no NAS
    // session left open.
    c.read(nasDataPlaneProvider).purgeAllSessions();
    c.read(connectionManagerProvider).signOutReset();
    // Nothing is awaited; the co_return makes this a coroutine, giving it the same task-returning
    // shape as the other wipes.
    co_return;
}

} // namespace

const Provider<InstallIdentity> installIdentityProvider{"installIdentity", [](Container &c) {
    const DesktopOpen &desktopOpen = c.read(desktopOpenProvider);
    // The device model is not read here: InstallIdentity gets a callback that asks the
    // desktop-open plug-in, through readDeviceModel, each time it is called.
    return std::make_unique<InstallIdentity>(c.read(secureStorageProvider), [&desktopOpen] {
        return readDeviceModel([&desktopOpen] { return desktopOpen.deviceModel(); });
    });
}};

// Each wipe is a callable that reads its store only when it runs, so building this set constructs
// none of the stores; the lambdas hold the container by reference, so it must outlive them.
const Provider<LocalIdentityWipes> localIdentityWipesProvider{"localIdentityWipes", [](Container &c) {
    auto wipes = std::make_unique<LocalIdentityWipes>();
    wipes->forgetAccountCard = [&c] { return c.read(accountCardStoreProvider).clearLocal(); };
    // The provider's value is itself a function, called here to clear the cached connection.
    wipes->forgetConnectionProfile = [&c] { return c.read(connectionCacheClearProvider)(); };
    wipes->clearActiveNasTokens = [&c] { return c.read(tokenStoreProvider).clear(); };
    wipes->clearAllNasTokens = [&c] { return c.read(nasTokenStoreProvider).clearAll(); };
    wipes->forgetPendingRevocations = [&c] { return c.read(revocationPendingStoreProvider).clear(); };
    // Clearing the offline queue also clears the screens, since both hold the previous user's
    // files.
    wipes->forgetOfflineChanges = [&c] { return forgetOfflineChangesAndBrowsing(c); };
    wipes->forgetShownTombstones = [&c] { return c.read(tombstoneNotifiedStoreProvider).clearAll(); };
    wipes->removeSyncPairs = [&c] { return c.read(syncPairStoreProvider).clearAll(); };
    wipes->clearBackupChecksumLedger = [&c] { return c.read(backupChecksumLedgerProvider).clear(); };
    wipes->forgetBackupReviews = [&c] { return c.read(phoneBackupRunStoreProvider).clearAll(); };
    wipes->forgetBackupLocalIds = [&c] { return c.read(phoneBackupLocalSetProvider).clear(); };
    wipes->purgeNasSessions = [&c] { return purgeAllNasSessions(c); };
    return wipes;
}};

const Provider<SignOutSteps> signOutStepsProvider{"signOutSteps", [](Container &c) {
    auto steps = std::make_unique<SignOutSteps>();
    steps->forgetWhatScreensShow = [&c] { forgetWhatScreensShow(c); };
    // The namespace directory is moved into clearIn and its task is awaited, so this step finishes
    // only when the cache is cleared.
    steps->clearOpenCache = [&c](QString namespaceDir) -> QCoro::Task<> {
        auto clearing = c.read(openCacheClearingProvider).clearIn(std::move(namespaceDir));
        co_await std::move(clearing);
    };
    steps->pushTokenForLogout = [&c] { return c.read(fcmServiceProvider).currentTokenForLogout(); };
    steps->unmountAll = [&c] { return c.read(mountControllerProvider).unmountAll(true); };
    return steps;
}};

// The migration and mandate objects are resolved once, when the guard is built, and captured by
// reference for the offline sign-in steps.
const Provider<LocalIdentityGuard> localIdentityGuardProvider{"localIdentityGuard", [](Container &c) {
    OfflineNamespaceMigration &migration = c.read(offlineNamespaceMigrationProvider);
    BackgroundMandates &mandates = c.read(backgroundMandatesProvider);
    OfflineSignInSteps offline{
        [&migration](QString userId, std::optional<QString> previousOwner) {
            return migration.run(std::move(userId), std::move(previousOwner));
        },
        [&mandates](QString userId) { return mandates.cancelMandateForOwner(std::move(userId)); }};
    // The guard receives the wipes in the order inOrder gives them, not the field order above.
    return std::make_unique<LocalIdentityGuard>(c.read(secureStorageProvider), c.read(userNamespaceProvider),
                                                c.read(usersRegistryProvider), c.read(clockProvider),
                                                c.read(localIdentityWipesProvider).inOrder(), std::move(offline));
}};

} // namespace kestrova
