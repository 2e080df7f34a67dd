#pragma once

#include "platform/state/provider.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace kestrova {

class Clock;
class Container;
class NotificationsController;

// The notification centre as the bell and the panel read it: one map per
// entry (id, subject, body, timeLabel, tone, read, lockAction, nasId).
class NotificationCentre : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString markError READ markError NOTIFY changed)

public:
    explicit NotificationCentre(Container &container);

    static NotificationCentre *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    int unread() const;
    QVariantList items() const;
    bool isLoading() const;
    bool isLoadingMore() const;
    bool hasMore() const;
    QString error() const;
    QString markError() const;

    Q_INVOKABLE void loadInitial();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void markAllRead();
    // Marks the entry read and opens the screen it points to; true when it
    // leaves for another screen (the panel closes first).
    Q_INVOKABLE bool open(const QString &id);

    // Asks the bell to open the panel (a tapped notification that points to the list).
    void requestPanel() { emit panelRequested(); }

signals:
    void changed();
    void unreadChanged();
    void panelRequested();

private:
    Container &_container;
    NotificationsController &_controller;
    Clock &_clock;
    int _lastUnread = 0;
};

extern const Provider<NotificationCentre> notificationCentreProvider;

} // namespace kestrova
