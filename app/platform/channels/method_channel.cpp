#include "platform/channels/method_channel.h"

#include "platform/channels/method_codec_value.h"

#include <stdexcept>

namespace kestrova {

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    const QString channel = _name;
    if (!isMethodCodecValue(arguments))
        throw std::invalid_argument("arguments of " + method.toStdString() + " on " + channel.toStdString() +
                                    " cannot cross a channel");
    const MethodCallHandler handler = _registry->handlerFor(channel);
    if (!handler)
        throw MethodNotImplementedError(channel, method);
    // In a statement of its own: GCC 12 destroys an aggregate temporary of a
    // co_await expression twice when the awaited coroutine throws.
    auto answering = handler(MethodCall{method, std::move(arguments)});
    QVariant result = co_await answering;
    if (!isMethodCodecValue(result))
        throw std::invalid_argument("the reply to " + method.toStdString() + " on " + channel.toStdString() +
                                    " cannot cross a channel");
    co_return result;
}

} // namespace kestrova
