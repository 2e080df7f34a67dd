#pragma once

#include "core/discovery/local_claim_info.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace kestrova {

// What a scanned claim code carries: the PIN, and where the NAS is when the
// code says so.
struct QrClaimPayload {
    QString claimCode;
    std::optional<QString> deviceId;
    std::optional<QString> ip;
    std::optional<int> port;

    bool operator==(const QrClaimPayload &) const = default;
};

// The object an unclaimed NAS shows as its QR code: "device_id", "ip", "port",
// "claim_code" in that order. None unless the info has a LAN address, a port
// and a claim code.
std::optional<Json> claimQrPayload(const LocalClaimInfo &info);

// A scanned text read as the JSON object above; none unless it has a
// "claim_code".
std::optional<QrClaimPayload> parseQrClaimPayload(const QString &text);

// The claim PIN in a scanned text: six digits as they stand, the "claim_code"
// of a claim object, or the "code" query parameter of a link.
std::optional<QString> claimCodeFromQr(const QString &text);

// Exactly six decimal digits once surrounding white space is removed.
bool isSixDigitCode(const QString &code);

} // namespace kestrova
