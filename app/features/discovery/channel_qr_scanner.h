#pragma once

#include "features/discovery/qr_scanner.h"
#include "platform/channels/method_channel.h"

namespace kestrova {

// Asks the host's scanner on the "kestrova/folder_access" channel. The
// desktop host answers no "scanQr", so a scan fails there with
// MethodNotImplementedError, which is no refusal of a scanner.
class ChannelQrScanner final : public QrScanner {
public:
    static constexpr const char *channelName = "kestrova/folder_access";

    explicit ChannelQrScanner(MethodChannelRegistry &registry);

    // Nothing to prepare: completes at once.
    QCoro::Task<> prepare(Readiness report) override;
    QCoro::Task<std::optional<QString>> scan() override;
    QCoro::Task<> openSettings() override;

private:
    MethodChannel _channel;
};

} // namespace kestrova
