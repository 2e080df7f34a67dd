#pragma once

#include <QString>

#include <functional>

namespace kestrova {

// Opens a tapped local notification's payload. One slot for the process, set
// while the root object lives and empty otherwise; UI thread only.
using NotificationOpenHandler = std::function<void(const QString &payload)>;
NotificationOpenHandler &notificationOpenHandler();

} // namespace kestrova
