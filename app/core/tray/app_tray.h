#pragma once

#include "core/tray/tray_platform.h"
#include "core/tray/tray_sync.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace kestrova {

class Clock;
class Timer;

// The worst state of the pairs for the tooltip: error (a terminal pair too),
// then conflict, syncing, paused, idle; idle without pairs.
SyncPairState worstPairState(const QList<TraySyncPair> &pairs);
QString trayToolTip(const QList<TraySyncPair> &pairs);

// The tray icon: its tooltip sums up the sync pairs, its menu opens the
// window, starts a pass, pauses or resumes every pair, and quits. Every
// failure stays inside (a line on the debug console); the tray then carries
// on without an icon, or with its previous menu.
class AppTray : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshInterval{15};

    struct Collaborators {
        TrayPlatform &platform;
        TraySync &sync;
        Clock &clock;
        TrayWindowSlot &window;
        bool desktop = true;
    };

    explicit AppTray(Collaborators collaborators);
    ~AppTray() override;

    QCoro::Task<> init();
    QCoro::Task<> refresh();
    QCoro::Task<> dispose();

    bool installed() const { return _installed; }

private:
    using Action = std::function<QCoro::Task<>()>;

    QList<TrayMenuItem> buildMenu(const QList<TraySyncPair> &pairs);
    QCoro::Task<> run(int itemId);
    QCoro::Task<> syncNow();
    QCoro::Task<> setAllPaused(QList<TraySyncPair> pairs, bool resume);
    void openWindow();
    void quit();

    Collaborators _c;
    bool _installed = false;
    std::unique_ptr<Timer> _timer;
    std::map<int, Action> _actions;
};

extern const Provider<AppTray> appTrayProvider;

} // namespace kestrova
