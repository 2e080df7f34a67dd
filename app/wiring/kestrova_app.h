#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QQuickWindow;

namespace kestrova {

class AppTray;
class Container;
class InAppTaskScheduler;
class IncomingFilesWiring;
class NotificationsSessionFollower;
class NasDataPlane;
class P2PClient;
class SyncAgent;
class TrayWindow;

// The root application object: starts the desktop services (folder sync, the
// tray, the background tasks), keeps the phone backups' schedule and on-open
// runs in step, opens tapped notifications, and follows the window's life:
// coming back to the foreground re-checks the NAS route, the account card,
// the mounts and the offline edits; going to the background suspends the
// direct sessions.
class KestrovaApp : public QObject {
    Q_OBJECT
public:
    KestrovaApp(Container &container, QQuickWindow &window);
    ~KestrovaApp() override;

    void openPayload(const QString &payload);
    void onResume();
    void onPause();

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void followPhoneBackups();
    void followSignIn();

    Container &_container;
    SyncAgent *_syncAgent = nullptr;
    std::unique_ptr<TrayWindow> _trayWindow;
    AppTray *_tray = nullptr;
    NasDataPlane *_dataPlane = nullptr;
    std::shared_ptr<P2PClient> _p2p;
    std::unique_ptr<IncomingFilesWiring> _incoming;
    std::unique_ptr<InAppTaskScheduler> _backgroundTasks;
    std::unique_ptr<NotificationsSessionFollower> _notifications;
    bool _foreground = true;
};

} // namespace kestrova
