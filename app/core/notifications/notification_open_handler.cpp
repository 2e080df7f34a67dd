/*
 * Holds the process's single notification-open handler in a function-local static that is created
 * on first use.
 */
#include "core/notifications/notification_open_handler.h"

namespace kestrova {

NotificationOpenHandler &notificationOpenHandler()
{
    static NotificationOpenHandler handler;
    return handler;
}

} // namespace kestrova
