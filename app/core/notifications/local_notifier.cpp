/*
 * Turns channel-and-route requests into facility calls: it picks a notification id per channel and
 * logs failures instead of passing them on. init installs a tap handler that forwards non-empty
 * payloads to the process-wide open handler. show passes the route as the payload, so clicking a
 * notification opens its route.
 */
#include "core/notifications/local_notifier.h"

#include "core/notifications/notification_facility.h"
#include "core/notifications/notification_open_handler.h"
#include "platform/logging/bug_report_log.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

const QString localNotifierComponent = QStringLiteral("local_notifier");

// Rethrows the stored exception to recover its message; an exception that is not a std::exception
// gets a fixed text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

const Provider<LocalNotifier> localNotifierProvider{
    "localNotifier", [](Container &c) { return std::make_unique<LocalNotifier>(c.read(notificationFacilityProvider)); }};

int LocalNotifier::notificationIdFor(LocalNotificationChannel channel, const std::optional<QString> &route)
{
    // The other channels share one id per channel, so each new notification replaces the last one
    // on that channel.
    if (channel != LocalNotificationChannel::backupReview || !route)
        return channelInfo(channel).notificationId;
    // Each route gets its own notification. For example, "ab" gives 97, then (97 * 31 + 98) %
    // 100000 = 3105, so the id is 4105. The modulo keeps hash * 31 well within int.
    int hash = 0;
    for (const QChar unit : *route)
        hash = (hash * 31 + unit.unicode()) % 100000;
    return hash + 1000;
}

QCoro::Task<> LocalNotifier::init()
{
    std::exception_ptr failure;
    try {
        co_await _facility.initialize([](const QString &payload) {
            // The global handler is read at tap time rather than at init, so a handler that is set
            // or cleared later still applies.
            if (!payload.isEmpty() && notificationOpenHandler())
                notificationOpenHandler()(payload);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        bugReportLog(localNotifierComponent, LogLevel::error, QStringLiteral("init failed: ") + failureText(failure));
}

QCoro::Task<bool> LocalNotifier::show(LocalNotificationChannel channel, std::optional<QString> route)
{
    const LocalNotificationChannelInfo &info = channelInfo(channel);
    std::exception_ptr failure;
    try {
        co_await _facility.show(notificationIdFor(channel, route), info, route);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success skips logging; a failure is logged with the channel id below and reported as false.
    if (!failure)
        co_return true;
    bugReportLog(localNotifierComponent, LogLevel::error,
                 QStringLiteral("show on %1 failed: %2").arg(info.id, failureText(failure)));
    co_return false;
}

} // namespace kestrova
