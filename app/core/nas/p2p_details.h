#pragma once

#include "platform/json/json.h"

#include <QString>

namespace kestrova {

// What a direct session to the NAS needs. The texts go to the P2P client
// unchanged; the connection layer only asks whether they are empty.
struct P2PDetails {
    bool enabled = false;
    // Seals the session offer.
    QString publicKey;
    // Pinned on the direct session.
    QString certFingerprint;
    // Addresses the NAS at the signalling service.
    QString signalKey;

    bool isEmpty() const { return publicKey.isEmpty() && certFingerprint.isEmpty() && signalKey.isEmpty(); }

    static P2PDetails fromJson(const Json &object);
    Json toJson() const;
};

} // namespace kestrova
