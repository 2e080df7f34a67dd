#pragma once

#include "platform/channels/method_call.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QHash>

#include <functional>

namespace kestrova {

// Answers the calls of one channel. It throws PlatformChannelError to report
// an error, and MethodNotImplementedError for a method it does not know.
using MethodCallHandler = std::function<QCoro::Task<QVariant>(MethodCall call)>;

// The handlers of the channels, one per channel name: one registry for the
// calls the application makes (filled by the host and its plug-ins), one for
// the calls the host makes (filled by the application).
class MethodChannelRegistry {
public:
    // An empty handler removes the channel's handler.
    void setHandler(const QString &channel, MethodCallHandler handler);
    MethodCallHandler handlerFor(const QString &channel) const { return _handlers.value(channel); }

private:
    QHash<QString, MethodCallHandler> _handlers;
};

inline const Provider<MethodChannelRegistry> methodChannelRegistryProvider{
    "methodChannelRegistry", [](Container &) { return std::make_unique<MethodChannelRegistry>(); }};

// The application's handlers of calls from the host.
inline const Provider<MethodChannelRegistry> applicationChannelRegistryProvider{
    "applicationChannelRegistry", [](Container &) { return std::make_unique<MethodChannelRegistry>(); }};

} // namespace kestrova
