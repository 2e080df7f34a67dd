#pragma once

#include "core/notifications/notification_facility.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <optional>

namespace kestrova {

class TrayPlatform;

// Local notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): each one offers a
// default action, and invoking it hands its payload to the tap handler. On a
// desktop without that service the tray's message stands in; with neither,
// showing fails.
class DesktopNotificationFacility final : public QObject, public NotificationFacility {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString applicationName = QStringLiteral("Kestrova");
    static inline const QString openAction = QStringLiteral("default");

    DesktopNotificationFacility(QDBusConnection bus, TrayPlatform &tray);

    QCoro::Task<> initialize(TapHandler onTap) override;
    QCoro::Task<> show(int id, LocalNotificationChannelInfo channel, std::optional<QString> payload) override;

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    void showInTray(const LocalNotificationChannelInfo &channel, std::optional<QString> payload);
    void tap(const std::optional<QString> &payload) const;

    QDBusConnection _bus;
    TrayPlatform &_tray;
    TapHandler _onTap;
    bool _initialized = false;
    // The server's id of each notification of ours still shown, and the
    // payload of each of those.
    std::map<int, uint> _serverIds;
    std::map<uint, std::optional<QString>> _payloads;
    std::optional<QString> _trayPayload;
};

} // namespace kestrova
