#pragma once

#include "core/notifications/local_notification_channel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class NotificationFacility;

// Raises local notifications on the four channels; a notification's route is
// its tap payload, which a click hands to notificationOpenHandler.
class LocalNotifier {
public:
    explicit LocalNotifier(NotificationFacility &facility) : _facility(facility) {}

    // Never fails; a failure is logged.
    QCoro::Task<> init();
    // Gives whether the notification was shown; a failure is logged, never thrown.
    QCoro::Task<bool> show(LocalNotificationChannel channel, std::optional<QString> route = std::nullopt);

    // The channel's fixed id, except for a backup review with a route: 1000
    // plus a hash of the route's UTF-16 code units below 100000.
    static int notificationIdFor(LocalNotificationChannel channel, const std::optional<QString> &route);

private:
    NotificationFacility &_facility;
};

extern const Provider<LocalNotifier> localNotifierProvider;

} // namespace kestrova
