#pragma once

#include "core/notifications/local_notification_channel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The desktop's facility that displays local notifications. Failures are
// exceptions.
class NotificationFacility {
public:
    using TapHandler = std::function<void(const QString &payload)>;

    virtual ~NotificationFacility() = default;

    // Prepares the facility; `onTap` receives the payload of a clicked notification.
    virtual QCoro::Task<> initialize(TapHandler onTap) = 0;
    // Shows a notification; one with the same id replaces an earlier one still shown.
    virtual QCoro::Task<> show(int id, LocalNotificationChannelInfo channel, std::optional<QString> payload) = 0;
};

extern const Provider<NotificationFacility> notificationFacilityProvider;

} // namespace kestrova
