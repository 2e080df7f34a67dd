/*
 * Maps platform text to a NAS platform and copies a device with some of its fields replaced.
 */
#include "core/nas/nas_device.h"

namespace kestrova {

NasPlatform nasPlatformFromText(const QString &text)
{
    // A case-insensitive substring test: "Pi 4" gives pi, and "x86 Linux" gives desktop.
    return text.toLower().contains(QStringLiteral("pi")) ? NasPlatform::pi : NasPlatform::desktop;
}

NasDevice NasDevice::copyWith(const Changes &changes) const
{
    NasDevice copy = *this;
    copy.id = changes.id.value_or(id);
    copy.name = changes.name.value_or(name);
    copy.ip = changes.ip.value_or(ip);
    copy.port = changes.port.value_or(port);
    // For these optional fields a present change wins, so Changes can set them but can never reset
    // them to none.
    copy.claimedAt = changes.claimedAt ? changes.claimedAt : claimedAt;
    copy.claimedBy = changes.claimedBy ? changes.claimedBy : claimedBy;
    copy.lanIp = changes.lanIp ? changes.lanIp : lanIp;
    return copy;
}

} // namespace kestrova
