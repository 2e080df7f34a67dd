/*
 * Registers the QR scanner provider, which builds a ChannelQrScanner over the container's method
 * channel registry.
 */
#include "features/discovery/qr_scanner.h"

#include "features/discovery/channel_qr_scanner.h"
#include "platform/channels/method_channel_registry.h"

namespace kestrova {

const Provider<QrScanner> qrScannerProvider{"qrScanner", [](Container &c) -> std::unique_ptr<QrScanner> {
    return std::make_unique<ChannelQrScanner>(c.read(methodChannelRegistryProvider));
}};

} // namespace kestrova
