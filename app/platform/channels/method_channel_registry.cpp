/*
 * Sets a channel's handler, replacing any earlier one for that name; an empty handler removes the
 * entry instead.
 */
#include "platform/channels/method_channel_registry.h"

namespace kestrova {

void MethodChannelRegistry::setHandler(const QString &channel, MethodCallHandler handler)
{
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

} // namespace kestrova
