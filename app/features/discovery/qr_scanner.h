#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The camera scanner that reads the claim QR code of a NAS.
class QrScanner {
public:
    using Readiness = std::function<void(int percent)>;

    virtual ~QrScanner() = default;

    // Reports how far the scanner got ready (0 to 100) while it gets ready;
    // completes when there is nothing more to report.
    virtual QCoro::Task<> prepare(Readiness report) = 0;
    // The text read, or none when the person cancelled. The scanner's refusal
    // is a PlatformChannelError carrying its error code.
    virtual QCoro::Task<std::optional<QString>> scan() = 0;
    // Opens the settings where camera access is turned on.
    virtual QCoro::Task<> openSettings() = 0;
};

// The scanner behind the "kestrova/folder_access" channel.
extern const Provider<QrScanner> qrScannerProvider;

} // namespace kestrova
