/*
 * Declares the QSystemTrayIcon-backed tray. Qt's tray and menu classes are only forward-declared,
 * so files that include this need not pull in their headers.
 */
#pragma once

#include "core/tray/tray_platform.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kestrova {

// The desktop's tray through QSystemTrayIcon.
class SystemTrayPlatform final : public TrayPlatform {
    Q_OBJECT
public:
    SystemTrayPlatform();
    ~SystemTrayPlatform() override;

    void setIcon(const QString &asset) override;
    void setContextMenu(const QList<TrayMenuItem> &items) override;
    void setToolTip(const QString &text) override;
    void showMessage(const QString &title, const QString &body) override;
    void destroy() override;
    // Ids start at 1 and grow by one on each call, across every rebuilt menu.
    int nextItemId() override { return ++_lastId; }

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    int _lastId = 0;
};

} // namespace kestrova
