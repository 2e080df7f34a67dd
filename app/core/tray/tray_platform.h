#pragma once

#include "platform/state/provider.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kestrova {

// One entry of the tray's context menu; separators are disabled and unlabelled.
struct TrayMenuItem {
    int id = 0;
    QString key;
    QString label;
    bool enabled = true;
    bool separator = false;

    bool operator==(const TrayMenuItem &) const = default;
};

// The system tray as the application uses it: one icon with a tooltip and a
// context menu that the tray shows itself. Failures are exceptions.
class TrayPlatform : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the icon from an application asset; throws when there is no tray.
    virtual void setIcon(const QString &asset) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem> &items) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // A balloon message from the icon; throws while no icon is shown.
    virtual void showMessage(const QString &title, const QString &body) = 0;
    virtual void destroy() = 0;
    // A fresh id for a menu item.
    virtual int nextItemId() = 0;

signals:
    void iconPressed();
    void menuItemClicked(int id);
    void messageClicked();
};

extern const Provider<TrayPlatform> trayPlatformProvider;

} // namespace kestrova
