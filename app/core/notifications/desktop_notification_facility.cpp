/*
 * Shows local notifications through the freedesktop Notify call on the session bus, and falls back
 * to a tray message when the bus is down or has no notification service. initialize must come
 * before show: it stores the tap handler and subscribes to the ActionInvoked and
 * NotificationClosed signals. Each shown notification maps our id to the server's id, and that
 * server id to its payload. The action signal looks up the payload, and the close signal drops
 * both entries. The tray keeps only the latest message's payload and hands it over once when
 * clicked.
 */
#include "core/notifications/desktop_notification_facility.h"

#include "core/tray/tray_platform.h"
#include "platform/state/container.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>

#include <stdexcept>

namespace kestrova {
namespace {

const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// The errors of a bus that has no notification service on it.
bool serviceMissing(QDBusError::ErrorType type)
{
    // These errors count as "no service", which leads show to use the tray; any other error is
    // thrown.
    return type == QDBusError::ServiceUnknown || type == QDBusError::NoServer || type == QDBusError::Disconnected
           || type == QDBusError::NoReply || type == QDBusError::UnknownObject;
}

} // namespace

const Provider<NotificationFacility> notificationFacilityProvider{"notificationFacility", [](Container &c) {
    return std::make_unique<DesktopNotificationFacility>(QDBusConnection::sessionBus(), c.read(trayPlatformProvider));
}};

DesktopNotificationFacility::DesktopNotificationFacility(QDBusConnection bus, TrayPlatform &tray)
    : _bus(std::move(bus)), _tray(tray)
{
    // The exchange empties the stored payload, so a second click on the same tray message opens
    // nothing.
    connect(&_tray, &TrayPlatform::messageClicked, this, [this] { tap(std::exchange(_trayPayload, std::nullopt)); });
}

QCoro::Task<> DesktopNotificationFacility::initialize(TapHandler onTap)
{
    _onTap = std::move(onTap);
    _initialized = true;
    // Without a bus no signals are subscribed; show will use the tray.
    if (!_bus.isConnected())
        co_return; // the tray stands in
    _bus.connect(serviceName, objectPath, notificationsInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(serviceName, objectPath, notificationsInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<> DesktopNotificationFacility::show(int id, LocalNotificationChannelInfo channel,
                                                std::optional<QString> payload)
{
    if (!_initialized)
        throw std::logic_error("the notification facility is not initialised");
    if (!_bus.isConnected()) {
        showInTray(channel, std::move(payload));
        co_return;
    }
    const auto shown = _serverIds.find(id);
    // A replaces id of 0 asks the server for a new notification; a known server id asks it to
    // update that one. For example, showing id 2 twice updates the first notification if it is
    // still open.
    const uint replaces = shown == _serverIds.end() ? 0 : shown->second;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, notificationsInterface,
                                                       QStringLiteral("Notify"));
    // Actions are key and label pairs; the default action is offered only when there is a payload,
    // so a notification without one has nothing to invoke.
    const QStringList actions = payload ? QStringList{openAction, QStringLiteral("Open")} : QStringList{};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("kestrova")},
                            {QStringLiteral("x-kestrova-channel"), channel.id}};
    // Notify's arguments in order: app name, replaces id, icon (empty), summary, body, actions,
    // hints, and expire timeout (-1 is the server's default).
    call << applicationName << replaces << QString() << channel.name << channel.description << actions << hints
         << qint32(-1);

    // The facility can be destroyed while the bus reply is awaited; the guarded pointer stops the
    // code from touching members after that.
    QPointer self(this);
    const QDBusMessage answer = co_await _bus.asyncCall(call);
    if (!self)
        co_return;
    if (answer.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(answer);
        if (!serviceMissing(error.type()))
            throw std::runtime_error(("the notification service refused: " + error.message()).toStdString());
        showInTray(channel, std::move(payload));
        co_return;
    }
    const QDBusReply<uint> reply(answer);
    if (!reply.isValid())
        throw std::runtime_error("the notification service gave no id");
    // When the server issued a new id instead of reusing the old one, the old id's payload is
    // dropped; _serverIds is overwritten below anyway.
    if (replaces != 0 && replaces != reply.value())
        _payloads.erase(replaces);
    _serverIds[id] = reply.value();
    // An entry is stored even for no payload, so a later close still finds and erases it.
    _payloads[reply.value()] = std::move(payload);
}

void DesktopNotificationFacility::showInTray(const LocalNotificationChannelInfo &channel,
                                             std::optional<QString> payload)
{
    // Only the latest tray message's payload is kept; an earlier one is replaced.
    _tray.showMessage(channel.name, channel.description); // throws without a tray icon
    _trayPayload = std::move(payload);
}

void DesktopNotificationFacility::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto found = _payloads.find(serverId);
    // Server ids this object did not record, and actions other than the default one, are ignored.
    if (found == _payloads.end() || actionKey != openAction)
        return;
    tap(found->second);
}

void DesktopNotificationFacility::onNotificationClosed(uint serverId, uint)
{
    _payloads.erase(serverId);
    // The reverse lookup removes our id that pointed at the closed notification, so the next show
    // for that id asks for a new notification instead of replacing one that is gone.
    std::erase_if(_serverIds, [serverId](const auto &entry) { return entry.second == serverId; });
}

void DesktopNotificationFacility::tap(const std::optional<QString> &payload) const
{
    // Does nothing for a payload-less notification, or before initialize has stored a handler.
    if (payload && _onTap)
        _onTap(*payload);
}

} // namespace kestrova
