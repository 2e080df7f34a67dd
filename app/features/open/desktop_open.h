#pragma once

#include "features/open/desktop_app.h"
#include "platform/channels/method_channel.h"
#include "platform/state/container.h"

#include <QList>

#include <optional>

namespace kestrova {

// The application's side of the desktop-open plug-in. An error reply or a
// missing plug-in gives a neutral answer (none, false or an empty list);
// any other failure reaches the caller.
class DesktopOpen {
public:
    static inline const QString channelName = QStringLiteral("io.kestrova/desktop_open");

    explicit DesktopOpen(MethodChannelRegistry &registry) : _channel(channelName, registry) {}

    // The computer's product name as the plug-in reads it.
    QCoro::Task<std::optional<QString>> deviceModel() const;
    // The display name of the type's default application.
    QCoro::Task<std::optional<QString>> defaultApp(QString mime) const;
    QCoro::Task<std::optional<QString>> defaultAppId(QString mime) const;
    QCoro::Task<bool> defaultAppRefusesWebLinks(QString mime) const;
    // The applications recommended for the type, the default ones first; for
    // a web link when link is true, else for a local file.
    QCoro::Task<QList<DesktopApp>> listApps(QString mime, bool link) const;
    QCoro::Task<bool> openWith(QString appId, QString mime, QString url) const;
    QCoro::Task<bool> openWithDefault(QString mime, QString url) const;

private:
    // The reply, or none for an error reply or a missing plug-in.
    QCoro::Task<std::optional<QVariant>> ask(QString method, QVariantMap arguments = {}) const;
    QCoro::Task<std::optional<QString>> askText(QString method, QVariantMap arguments = {}) const;
    QCoro::Task<bool> askYesNo(QString method, QVariantMap arguments) const;

    MethodChannel _channel;
};

// The applications of a "listApps" reply: well-formed entries, each id once
// (the first wins), those marked as default first, otherwise in reply order.
QList<DesktopApp> desktopAppsOfReply(const QVariant &reply);

inline const Provider<DesktopOpen> desktopOpenProvider{
    "desktopOpen", [](Container &c) { return std::make_unique<DesktopOpen>(c.read(methodChannelRegistryProvider)); }};

} // namespace kestrova
