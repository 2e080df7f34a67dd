#pragma once

#include "platform/json/json.h"
#include "platform/state/container.h"

#include <any>
#include <optional>

namespace kestrova {

// What the event stream does to the in-app notification centre; its
// controller provides it. Notifications are the centre's own values.
class RealtimeNotificationCentre {
public:
    virtual ~RealtimeNotificationCentre() = default;

    // The notification an event stands for, if any.
    virtual std::optional<std::any> fromEvent(const Json &event) = 0;
    virtual void append(std::any notification) = 0;
    // For file changes: replaces an equal earlier entry instead of piling up.
    virtual void appendFileChange(std::any notification) = 0;
};

// Inert until the notification centre provides itself.
extern const Provider<RealtimeNotificationCentre> realtimeNotificationCentreProvider;

} // namespace kestrova
