#pragma once

#include "platform/json/json.h"

#include <QByteArray>

namespace kestrova {

// What the NAS hands out against a fresh phone confirmation: its half of the
// escrow and the master key wrapped by the recovery key.
struct RecoveryRelease {
    QByteArray escrowId;
    QByteArray rkNas;
    QByteArray wrappedMasterKey;

    // Each field a base64 string; JsonDecodeError otherwise.
    static RecoveryRelease fromJson(const Json &object);
};

} // namespace kestrova
