#pragma once

#include "platform/channels/method_channel.h"
#include "platform/state/container.h"

#include <optional>

namespace kestrova {

// The application's side of the desktop-open plug-in.
class DesktopOpen {
public:
    static inline const QString channelName = QStringLiteral("io.kestrova/desktop_open");

    explicit DesktopOpen(MethodChannelRegistry &registry) : _channel(channelName, registry) {}

    // The computer's product name as the plug-in reads it; none when the
    // plug-in reports an error, does not answer or answers no text.
    QCoro::Task<std::optional<QString>> deviceModel() const;

private:
    MethodChannel _channel;
};

inline const Provider<DesktopOpen> desktopOpenProvider{
    "desktopOpen", [](Container &c) { return std::make_unique<DesktopOpen>(c.read(methodChannelRegistryProvider)); }};

} // namespace kestrova
