#include "features/discovery/qr_scanner.h"

#include "platform/channels/method_channel_registry.h"
#include "platform/state/container.h"

namespace kestrova {

ChannelQrScanner::ChannelQrScanner(MethodChannelRegistry &registry)
    : _channel(QString::fromLatin1(channelName), registry)
{
}

QCoro::Task<> ChannelQrScanner::prepare(Readiness)
{
    co_return; // nothing to get ready
}

QCoro::Task<std::optional<QString>> ChannelQrScanner::scan()
{
    const QVariant text = co_await _channel.invokeMethod(QStringLiteral("scanQr"));
    if (!text.isValid() || text.isNull())
        co_return std::nullopt;
    co_return text.toString();
}

QCoro::Task<> ChannelQrScanner::openSettings()
{
    co_await _channel.invokeMethod(QStringLiteral("openAppSettings"));
}

QrScanFailure QrScanFailure::of(const QString &errorCode)
{
    if (errorCode == QLatin1String("denied"))
        return {QStringLiteral("Camera access is off. Kestrova uses the camera only to read the code on your NAS."),
                true, true};
    if (errorCode == QLatin1String("no_camera") || errorCode == QLatin1String("no_play_services"))
        return {QStringLiteral("This phone cannot scan the code. Type the code shown on your NAS instead."), false,
                false};
    if (errorCode == QLatin1String("play_services_outdated"))
        return {QStringLiteral("Google Play services on this phone needs an update before it can scan. Update it and "
                               "try again, or type the code shown on your NAS instead."),
                true, false};
    if (errorCode == QLatin1String("module_unavailable"))
        return {QStringLiteral("The scanner could not be downloaded. Check your internet connection and try again, or "
                               "type the code shown on your NAS instead."),
                true, false};
    return {QStringLiteral("The scanner could not start. Try again, or type the code shown on your NAS instead."),
            true, false};
}

const Provider<QrScanner> qrScannerProvider{"qrScanner", [](Container &c) {
    return std::make_unique<ChannelQrScanner>(c.read(methodChannelRegistryProvider));
}};

} // namespace kestrova
