/*
 * Drives the tray icon from the sync pairs. init shows the icon, wires its signals and starts a
 * timer whose ticks call refresh, which fetches the pairs and replaces the context menu and
 * tooltip together. buildMenu gives each entry an id from the platform and stores its action in
 * _actions, so a click arrives as an id that run looks up. Actions that change pairs call refresh
 * afterwards, so the menu shows the change without waiting for the timer. _installed is shared by
 * every step: dispose clears it, and code resuming after an await checks it and a QPointer before
 * touching the tray.
 */
#include "core/tray/app_tray.h"

#include "core/discovery/local_nas_probe.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"
#include "platform/time/timer.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace kestrova {
namespace {

// Ranks a pair for worstPairState. A terminal pair ranks with error whatever its state, and idle
// ranks lowest at 0.
int pairSeverity(const TraySyncPair &pair)
{
    if (pair.terminal)
        return 4;
    switch (pair.state) {
    case SyncPairState::error:
        return 4;
    case SyncPairState::conflict:
        return 3;
    case SyncPairState::syncing:
        return 2;
    case SyncPairState::paused:
        return 1;
    case SyncPairState::idle:
        break;
    }
    return 0;
}

SyncPairState effectivePairState(const TraySyncPair &pair)
{
    return pair.terminal ? SyncPairState::error : pair.state;
}

// Turns a caught exception into text for the debug line; an exception not derived from
// std::exception gives a fixed phrase.
QString trayFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Keeps the first pair with the highest rank, because later ties fail the strict test. Starting at
// -1 lets even an idle pair be taken. Example: syncing, conflict, paused rank 2, 3, 1 and give
// conflict; a terminal paused pair ranks 4 and gives error.
SyncPairState worstPairState(const QList<TraySyncPair> &pairs)
{
    SyncPairState worst = SyncPairState::idle;
    int worstSeverity = -1;
    for (const TraySyncPair &pair : pairs) {
        if (pairSeverity(pair) > worstSeverity) {
            worstSeverity = pairSeverity(pair);
            worst = effectivePairState(pair);
        }
    }
    return worst;
}

QString trayToolTip(const QList<TraySyncPair> &pairs)
{
    // Checked first because worstPairState reports idle for an empty list, and "no folders paired"
    // must be told apart from every pair being idle.
    if (pairs.isEmpty())
        return QStringLiteral("Kestrova Sync — no folders paired");
    switch (worstPairState(pairs)) {
    case SyncPairState::idle:
        return QStringLiteral("Kestrova Sync — up to date");
    case SyncPairState::syncing:
        return QStringLiteral("Kestrova Sync — syncing");
    case SyncPairState::paused:
        return QStringLiteral("Kestrova Sync — paused");
    case SyncPairState::conflict:
        return QStringLiteral("Kestrova Sync — conflicts to resolve");
    case SyncPairState::error:
        break;
    }
    return QStringLiteral("Kestrova Sync — error");
}

AppTray::AppTray(Collaborators collaborators) : _c(collaborators) {}

AppTray::~AppTray() = default;

QCoro::Task<> AppTray::init()
{
    // Off desktop, or when already installed, nothing happens, so a second call adds no
    // connections or timers.
    if (!_c.desktop || _installed)
        co_return;
    // The coroutine may resume after this tray is destroyed; the QPointer becomes null then.
    QPointer self(this);
    std::exception_ptr failure;
    try {
        _c.platform.setIcon(QStringLiteral(":/assets/images/icon.png"));
        connect(&_c.platform, &TrayPlatform::iconPressed, this, &AppTray::openWindow);
        connect(&_c.platform, &TrayPlatform::menuItemClicked, this,
                [this](int id) { detach(run(id), this, QStringLiteral("tray")); });
        // Set before the first refresh, which returns at once while _installed is false.
        _installed = true;
        co_await refresh();
        // dispose may have run during the await; in that case no timer is started.
        if (!self || !_installed)
            co_return;
        _timer = _c.clock.createTimer();
        connect(_timer.get(), &Timer::timeout, this, [this] { detach(refresh(), this, QStringLiteral("tray")); });
        _timer->start(refreshInterval);
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure, such as a desktop without a tray, is logged and the tray carries on quietly. If
    // setIcon throws, _installed stays false, so refresh and dispose do nothing.
    if (failure)
        qDebug().noquote() << "AppTray: init failed, continuing without a tray icon:" << trayFailureText(failure);
}

QCoro::Task<> AppTray::refresh()
{
    if (!_installed)
        co_return;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        // If fetching the pairs throws, the menu and tooltip keep their previous content.
        const QList<TraySyncPair> pairs = co_await _c.sync.pairs();
        if (!self || !_installed)
            co_return;
        _c.platform.setContextMenu(buildMenu(pairs));
        _c.platform.setToolTip(trayToolTip(pairs));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << "AppTray: refresh failed:" << trayFailureText(failure);
}

QCoro::Task<> AppTray::dispose()
{
    if (!_installed)
        co_return;
    // Cleared first, so an init or refresh still waiting on an await stops when it resumes.
    _installed = false;
    _timer.reset();
    // Drops every connection from the platform's signals to this tray, so clicks after dispose
    // reach nothing.
    disconnect(&_c.platform, nullptr, this, nullptr);
    try {
        _c.platform.destroy();
    } catch (...) {
        ignoreFailure(QStringLiteral("tray"), QStringLiteral("removing the tray icon"));
    }
}

// Replaces _actions wholesale: ids from the previous menu no longer map to anything, so run
// ignores a click on a stale entry. Separators take an id too but get no action.
QList<TrayMenuItem> AppTray::buildMenu(const QList<TraySyncPair> &pairs)
{
    const bool anyPair = !pairs.isEmpty();
    const bool anyPaused = std::any_of(pairs.begin(), pairs.end(),
                                       [](const TraySyncPair &pair) { return pair.state == SyncPairState::paused; });
    _actions.clear();
    QList<TrayMenuItem> items;
    const auto add = [&](QString key, QString label, bool enabled, Action action) {
        const int id = _c.platform.nextItemId();
        items.append({id, std::move(key), std::move(label), enabled, false});
        _actions.emplace(id, std::move(action));
    };
    const auto separator = [&] { items.append({_c.platform.nextItemId(), QString(), QString(), false, true}); };

    add(QStringLiteral("open"), QStringLiteral("Open Kestrova"), true, [this]() -> QCoro::Task<> {
        openWindow();
        co_return;
    });
    separator();
    add(QStringLiteral("sync_now"), QStringLiteral("Sync Now"), anyPair, [this] { return syncNow(); });
    // The label and the action follow whether any pair is paused. With one paused pair the entry
    // resumes every listed pair; otherwise it pauses them all. The pairs are captured as they were
    // when the menu was built.
    add(QStringLiteral("pause_resume_all"), anyPaused ? QStringLiteral("Resume All") : QStringLiteral("Pause All"),
        anyPair, [this, pairs, anyPaused] { return setAllPaused(pairs, anyPaused); });
    separator();
    add(QStringLiteral("quit"), QStringLiteral("Quit"), true, [this]() -> QCoro::Task<> {
        quit();
        co_return;
    });
    return items;
}

QCoro::Task<> AppTray::run(int itemId)
{
    const auto action = _actions.find(itemId);
    if (action == _actions.end())
        co_return;
    // Copied before awaiting, because a refresh during the await rebuilds the menu and clears
    // _actions, which would destroy the function while it runs.
    const Action chosen = action->second;
    co_await chosen();
}

QCoro::Task<> AppTray::syncNow()
{
    QPointer self(this);
    // Once the pass finishes, the tray refreshes only if it still exists.
    co_await _c.sync.syncNow();
    if (self)
        co_await refresh();
}

QCoro::Task<> AppTray::setAllPaused(QList<TraySyncPair> pairs, bool resume)
{
    QPointer self(this);
    // Every pair at once, then wait for all.
    std::vector<QCoro::Task<>> changes;
    // With no pairs nothing is awaited, but the tray still refreshes.
    for (const TraySyncPair &pair : pairs)
        changes.push_back(resume ? _c.sync.resume(pair.id) : _c.sync.pause(pair.id));
    for (auto &change : changes)
        co_await change;
    if (self)
        co_await refresh();
}

void AppTray::openWindow()
{
    // Does nothing while the slot is empty, that is, before the root object has put its window
    // there.
    if (TrayWindow *window = _c.window.window) {
        window->show();
        window->focus();
    }
}

void AppTray::quit()
{
    // Closing goes through the window; with no window in the slot, quitting does nothing.
    if (TrayWindow *window = _c.window.window)
        window->close();
}

// Builds the tray from the container's platform, sync, clock and window slot, and from the desktop
// flag.
const Provider<AppTray> appTrayProvider{"appTray", [](Container &c) {
    return std::make_unique<AppTray>(AppTray::Collaborators{
        .platform = c.read(trayPlatformProvider),
        .sync = c.read(traySyncProvider),
        .clock = c.read(clockProvider),
        .window = c.read(trayWindowProvider),
        .desktop = c.read(isDesktopPlatformProvider),
    });
}};

} // namespace kestrova
