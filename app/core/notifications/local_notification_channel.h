#pragma once

#include <QString>

namespace kestrova {

// The four kinds of local notification, in declaration order.
enum class LocalNotificationChannel { phoneBackupResults, serverPush, offlineSync, backupReview };

struct LocalNotificationChannelInfo {
    QString id;
    QString name;
    QString description;
    // Every notification of the channel has this id (one replaces the other).
    int notificationId = 0;
};

const LocalNotificationChannelInfo &channelInfo(LocalNotificationChannel channel);

} // namespace kestrova
