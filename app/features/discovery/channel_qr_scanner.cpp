/*
 * Forwards scanning and settings requests to the host over a method channel and turns the host's
 * answer into an optional text.
 */
#include "features/discovery/channel_qr_scanner.h"

#include <stdexcept>

namespace kestrova {

ChannelQrScanner::ChannelQrScanner(MethodChannelRegistry &registry)
    : _channel(QString::fromLatin1(channelName), registry)
{
}

QCoro::Task<> ChannelQrScanner::prepare(Readiness)
{
    co_return;
}

QCoro::Task<std::optional<QString>> ChannelQrScanner::scan()
{
    const QVariant answer = co_await _channel.invokeMethod(QStringLiteral("scanQr"));
    // A null answer means no code was read; any other non-text answer throws rather than being
    // converted.
    if (answer.isNull())
        co_return std::nullopt;
    if (answer.typeId() != QMetaType::QString)
        throw std::invalid_argument("the scanner answered neither a text nor nothing");
    co_return answer.toString();
}

QCoro::Task<> ChannelQrScanner::openSettings()
{
    co_await _channel.invokeMethod(QStringLiteral("openAppSettings"));
}

} // namespace kestrova
