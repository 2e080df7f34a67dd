/*
 * Holds each channel's id, title, description and fixed notification id in a table indexed by the
 * enum's value.
 */
#include "core/notifications/local_notification_channel.h"

#include <array>

namespace kestrova {

const LocalNotificationChannelInfo &channelInfo(LocalNotificationChannel channel)
{
    // Rows must follow the enum's declaration order, because the enumerator's value is the index;
    // a new enumerator needs a new row here and a larger array.
    static const std::array<LocalNotificationChannelInfo, 4> channels{{
        {QStringLiteral("backup_results"), QStringLiteral("Phone backup results"),
         QStringLiteral("Notifies you when a phone backup run finishes."), 1},
        {QStringLiteral("server_push"), QStringLiteral("Push notifications"),
         QStringLiteral("Drive alerts, storage warnings, shares, and sync updates from your NAS."), 2},
        {QStringLiteral("offline_sync"), QStringLiteral("Background saving"),
         QStringLiteral("Tells you when files edited while signed out could not be saved to your Kestrova."), 3},
        {QStringLiteral("backup_review"), QStringLiteral("Backup questions"),
         QStringLiteral("Asks you what to do with files deleted on your Kestrova."), 4},
    }};
    // The channel ids 1 to 4 stay below 1000, the lowest id notificationIdFor gives a routed
    // backup review.
    return channels[static_cast<std::size_t>(channel)];
}

} // namespace kestrova
