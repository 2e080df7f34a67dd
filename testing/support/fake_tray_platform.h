/*
 * A TrayPlatform fake that keeps the icon flag, menu, tooltip and messages in public fields for
 * tests to read and set. setIcon throws when `available` is false, showMessage throws until an
 * icon is shown, and destroy hides the icon again. click finds an item by key, emits its id, then
 * processes pending events, so queued handlers have run before it returns.
 */
#pragma once

#include "core/tray/tray_platform.h"

#include <QCoreApplication>

#include <stdexcept>
#include <utility>

namespace kestrova::testing {

// A tray that keeps what it was given; `available` false is a desktop without one.
class FakeTray final : public TrayPlatform {
public:
    void setIcon(const QString &) override
    {
        if (!available)
            throw std::runtime_error("this desktop has no system tray");
        iconShown = true;
    }
    void setContextMenu(const QList<TrayMenuItem> &items) override { menu = items; }
    void setToolTip(const QString &text) override { toolTip = text; }
    void showMessage(const QString &title, const QString &body) override
    {
        if (!iconShown)
            throw std::runtime_error("the tray icon is not shown");
        messages.append({title, body});
    }
    void destroy() override { iconShown = false; }
    // Ids start at 1 and rise by one per call; none is handed out twice.
    int nextItemId() override { return ++lastId; }

    const TrayMenuItem &item(const QString &key) const
    {
        for (const TrayMenuItem &item : menu) {
            if (item.key == key)
                return item;
        }
        // An unknown key throws, so a test that clicks a missing item fails at once.
        throw std::logic_error("no such item");
    }
    void click(const QString &key)
    {
        emit menuItemClicked(item(key).id);
        QCoreApplication::processEvents();
    }

    bool available = true;
    bool iconShown = false;
    QList<TrayMenuItem> menu;
    QString toolTip;
    int lastId = 0;
    QList<std::pair<QString, QString>> messages; // title, body
};

} // namespace kestrova::testing
