#pragma once

#include "platform/channels/method_channel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// Reads a code with the camera.
class QrScanner {
public:
    using Readiness = std::function<void(int percent)>;

    virtual ~QrScanner() = default;

    // Reports how far the scanner got ready (0-100) and completes when it is.
    virtual QCoro::Task<> prepare(Readiness readiness) = 0;
    // The text read, or none when the user cancelled. The scanner's refusals
    // arrive as PlatformChannelError with one of its error codes.
    virtual QCoro::Task<std::optional<QString>> scan() = 0;
    virtual QCoro::Task<> openSettings() = 0;
};

// The scanner behind the channel "kestrova/folder_access". Nothing answers it
// on the desktop, so its scans fail with MethodNotImplementedError.
class ChannelQrScanner final : public QrScanner {
public:
    static constexpr auto channelName = "kestrova/folder_access";

    explicit ChannelQrScanner(MethodChannelRegistry &registry);

    QCoro::Task<> prepare(Readiness readiness) override;
    QCoro::Task<std::optional<QString>> scan() override;
    QCoro::Task<> openSettings() override;

private:
    MethodChannel _channel;
};

// What the scan screen says about a refusal of the scanner.
struct QrScanFailure {
    QString message;
    bool retryHelps = true;
    bool cameraAccessOff = false;

    static QrScanFailure of(const QString &errorCode);
};

extern const Provider<QrScanner> qrScannerProvider;

} // namespace kestrova
