/*
 * Builds the application's top-level behaviour on the container and the main window. The
 * constructor wires everything in a fixed sequence, and the destructor undoes the process-wide
 * hooks: the notification handler, the tray's window, the sync agent and the P2P client.
 * Application-state changes from Qt are reduced to a foreground flag, and only a change of that
 * flag calls onResume or onPause. Longer work is started detached with this object as context,
 * except in the destructor, where it is detached with no context.
 */
#include "wiring/kestrova_app.h"

#include "core/account/account_card_notifier.h"
#include "core/account/revocation_pending_store.h"
#include "core/account/revocation_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/nas_data_plane.h"
#include "core/discovery/local_nas_probe.h"
#include "core/notifications/notification_open_handler.h"
#include "core/notifications/push_opener.h"
#include "core/p2p/p2p_client.h"
#include "core/router/app_router.h"
#include "core/tray/app_tray.h"
#include "features/auth/auth_controller.h"
#include "features/mount/mount_controller.h"
#include "features/offline/offline_controller.h"
#include "features/phone_backup/phone_backup_on_open.h"
#include "features/sync/sync_agent.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"
#include "wiring/background_task.h"
#include "wiring/in_app_task_scheduler.h"
#include "wiring/incoming_files_wiring.h"
#include "wiring/notifications_wiring.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace kestrova {
namespace {

const QString appComponent = QStringLiteral("app");

class QuickTrayWindow final : public TrayWindow {
public:
    // Held through a QPointer, so each method does nothing once the window has been destroyed.
    explicit QuickTrayWindow(QQuickWindow &window) : _window(&window) {}

    void show() override
    {
        if (_window)
            _window->show();
    }
    void focus() override
    {
        if (_window) {
            _window->raise();
            _window->requestActivate();
        }
    }
    void close() override
    {
        if (_window)
            _window->close();
    }

private:
    QPointer<QQuickWindow> _window;
};

} // namespace

KestrovaApp::KestrovaApp(Container &container, QQuickWindow &window) : _container(container)
{
    followPhoneBackups();
    // Revocations that failed for a passing reason last time go out again.
    detach(retryPendingRevocationsBestEffort(container.read(revocationStoreProvider),
                                             container.read(revocationPendingStoreProvider)),
           this, appComponent);
    // Folder sync and the tray are created only on desktop; elsewhere _syncAgent and _tray stay
    // null and the destructor skips them.
    if (container.read(isDesktopPlatformProvider)) {
        _syncAgent = &container.read(syncAgentProvider);
        _syncAgent->start();
        _trayWindow = std::make_unique<QuickTrayWindow>(window);
        container.read(trayWindowProvider).window = _trayWindow.get();
        _tray = &container.read(appTrayProvider);
        detach(_tray->init(), this, appComponent);
    }
    // The handler is one process-wide slot, cleared in the destructor so it never calls into a
    // destroyed app.
    notificationOpenHandler() = [this](const QString &payload) { openPayload(payload); };
    _dataPlane = &container.read(nasDataPlaneProvider);
    _p2p = container.read(p2pClientProvider);
    _incoming = std::make_unique<IncomingFilesWiring>(container, window);
    _backgroundTasks = std::make_unique<InAppTaskScheduler>(container.read(clockProvider));
    // Bodies handed out by the dispatcher go to the in-app scheduler, which must already exist at
    // this point.
    callbackDispatcher([this](BackgroundTaskBody body) { _backgroundTasks->accept(std::move(body)); });
    _notifications = std::make_unique<NotificationsSessionFollower>(container);
    followSignIn();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &KestrovaApp::onApplicationStateChanged);
}

KestrovaApp::~KestrovaApp()
{
    notificationOpenHandler() = nullptr;
    disconnect(qGuiApp, nullptr, this, nullptr);
    if (_syncAgent)
        _syncAgent->stop();
    // Detached with no context, since this object is being destroyed.
    if (_tray)
        detach(_tray->dispose(), nullptr, appComponent);
    // Cleared unconditionally; off desktop it was never set.
    _container.read(trayWindowProvider).window = nullptr;
    if (_p2p)
        detach(_p2p->closeAll(), nullptr, appComponent);
}

// Payloads that are not push destinations are locations in the application.
void KestrovaApp::openPayload(const QString &payload)
{
    AppRouter &router = _container.read(routerProvider);
    detach(openNotificationPayload(payload, _container.read(pushOpenerProvider),
                                   [&router](const QString &location) { router.push(location); }),
           this, appComponent);
}

// The background schedule follows the list of phone backups, from its first
// loaded value on.
void KestrovaApp::followPhoneBackups()
{
    LocalPhoneBackups &backups = _container.read(localPhoneBackupsProvider);
    PhoneBackupSchedule &schedule = _container.read(phoneBackupScheduleProvider);
    const auto syncSchedule = [&backups, &schedule] {
        // Before the first load there is nothing to sync; afterwards every change re-syncs the
        // schedule with the whole list.
        if (const auto loaded = backups.backups())
            schedule.sync(*loaded);
    };
    connect(&backups, &LocalPhoneBackups::changed, this, syncSchedule);
    // Synced once now, for a list already loaded before the connection was made.
    syncSchedule();
}

// Each time the person becomes fully signed in, the due phone backups run.
void KestrovaApp::followSignIn()
{
    AuthController &auth = _container.read(authControllerProvider);
    PhoneBackupOnOpen &onOpen = _container.read(phoneBackupOnOpenProvider);
    connect(&auth, &AuthController::changed, this, [&auth, &onOpen](const AuthState &previous) {
        // Only a change from not fully signed in to fully signed in triggers; staying signed in or
        // signing out does not.
        if (auth.state().isFullyAuthenticated() && !previous.isFullyAuthenticated())
            onOpen.onAuthenticated(qGuiApp->applicationState());
    });
    // Covers a session already fully signed in at startup, which produces no change to react to.
    if (auth.state().isFullyAuthenticated())
        onOpen.onAuthenticated(qGuiApp->applicationState());
}

void KestrovaApp::onResume()
{
    // All five refreshes start at once with none awaiting another; the phone-backup hook then runs
    // synchronously.
    detach(_container.read(connectionManagerProvider).resume(), this, appComponent);
    detach(_container.read(accountCardProvider).refresh(), this, appComponent);
    detach(_container.read(mountControllerProvider).ensureMounted(false), this, appComponent);
    detach(_container.read(offlineControllerProvider).syncEditsNow(false), this, appComponent);
    detach(_container.read(offlineMandateDrainerProvider).drainAll(), this, appComponent);
    _container.read(phoneBackupOnOpenProvider).onResume();
}

void KestrovaApp::onPause()
{
    if (_dataPlane)
        detach(_dataPlane->suspendP2pSessions(), this, appComponent);
}

void KestrovaApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Active and Inactive both count as foreground, Hidden and Suspended as background. With
    // _foreground starting true, Active to Inactive calls nothing, Inactive to Hidden calls
    // onPause, and Hidden back to Active calls onResume.
    const bool foreground = state == Qt::ApplicationActive || state == Qt::ApplicationInactive;
    if (foreground == std::exchange(_foreground, foreground))
        return;
    if (foreground)
        onResume();
    else
        onPause();
}

} // namespace kestrova
