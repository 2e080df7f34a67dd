/*
 * Implements the tray over Qt's QSystemTrayIcon. setIcon creates the icon on first use and
 * forwards its clicks and balloon clicks as TrayPlatform signals. setContextMenu builds a fresh
 * QMenu whose actions report their item ids, and destroy drops both. The icon must exist before a
 * menu or a message can be set.
 */
#include "core/tray/system_tray_platform.h"

#include "platform/state/container.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace kestrova {

SystemTrayPlatform::SystemTrayPlatform() = default;

SystemTrayPlatform::~SystemTrayPlatform() = default;

void SystemTrayPlatform::setIcon(const QString &asset)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw std::runtime_error("this desktop has no system tray");
    // The icon is created once, so repeated calls only change its image and add no duplicate
    // connections.
    if (!_icon) {
        _icon = std::make_unique<QSystemTrayIcon>();
        connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain trigger counts as a press; context-menu and other activations are not
            // forwarded.
            if (reason == QSystemTrayIcon::Trigger)
                emit iconPressed();
        });
        connect(_icon.get(), &QSystemTrayIcon::messageClicked, this, &TrayPlatform::messageClicked);
    }
    _icon->setIcon(QIcon(asset));
    _icon->show();
}

void SystemTrayPlatform::setContextMenu(const QList<TrayMenuItem> &items)
{
    if (!_icon)
        throw std::logic_error("the tray icon is not shown");
    // A separator entry adds a separator only; every other entry becomes an action that emits its
    // id.
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [this, id = item.id] { emit menuItemClicked(id); });
    }
    // The icon does not own the menu. _menu keeps the new one alive, and the move frees the
    // previous menu only after the icon has switched.
    _icon->setContextMenu(menu.get());
    _menu = std::move(menu);
}

void SystemTrayPlatform::setToolTip(const QString &text)
{
    // Unlike the menu and message calls, a tooltip with no icon is silently dropped.
    if (_icon)
        _icon->setToolTip(text);
}

void SystemTrayPlatform::showMessage(const QString &title, const QString &body)
{
    if (!_icon)
        throw std::runtime_error("the tray icon is not shown");
    _icon->showMessage(title, body);
}

void SystemTrayPlatform::destroy()
{
    // The icon goes first, so it never points at a deleted menu.
    _icon.reset();
    _menu.reset();
}

const Provider<TrayPlatform> trayPlatformProvider{
    "trayPlatform", [](Container &) { return std::make_unique<SystemTrayPlatform>(); }};

} // namespace kestrova
