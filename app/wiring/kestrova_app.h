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
class TrayWindow;

// The root application object: starts the desktop services (the tray, the
// background tasks), opens tapped notifications, and follows the window's
// life: coming back to the foreground re-checks the NAS route and the account
// card, going to the background suspends the direct sessions.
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

    Container &_container;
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
