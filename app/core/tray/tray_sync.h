#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kestrova {

// The states of a folder-sync pair, in their declaration order.
enum class SyncPairState { idle, syncing, paused, conflict, error };

// What the tray reads of one sync pair.
struct TraySyncPair {
    QString id;
    SyncPairState state = SyncPairState::idle;
    // Stopped for good; counts as an error whatever its state.
    bool terminal = false;
};

// The folder sync as the tray drives it. Inert (no pairs) until folder sync
// provides itself.
class TraySync {
public:
    virtual ~TraySync() = default;

    virtual QCoro::Task<QList<TraySyncPair>> pairs() = 0;
    // One pass over every pair, done when all are.
    virtual QCoro::Task<> syncNow() = 0;
    virtual QCoro::Task<> pause(QString pairId) = 0;
    virtual QCoro::Task<> resume(QString pairId) = 0;
};

extern const Provider<TraySync> traySyncProvider;

// The application's main window as the tray shows and closes it.
class TrayWindow {
public:
    virtual ~TrayWindow() = default;

    virtual void show() = 0;
    virtual void focus() = 0;
    // Through the window manager; closing the last window ends the application.
    virtual void close() = 0;
};

// Where the root object puts its window; empty before it has one.
struct TrayWindowSlot {
    TrayWindow *window = nullptr;
};
extern const Provider<TrayWindowSlot> trayWindowProvider;

} // namespace kestrova
