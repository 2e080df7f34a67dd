/*
 * Builds and reads the claim code an unclaimed NAS shows. claimQrPayload writes the JSON object,
 * and parseQrClaimPayload and claimCodeFromQr take scanned text apart again. Fields are read
 * through the claim-info helpers, so a non-string value still yields text.
 */
#include "core/discovery/claim_qr.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace kestrova {

std::optional<Json> claimQrPayload(const LocalClaimInfo &info)
{
    // The device id may be empty; only the address, port and claim code decide.
    const bool complete = info.lanIp && !info.lanIp->isEmpty() && info.port && info.claimCode
                          && !info.claimCode->isEmpty();
    if (!complete)
        return std::nullopt;
    Json payload = Json::object();
    payload["device_id"] = json::utf8(info.deviceId);
    payload["ip"] = json::utf8(*info.lanIp);
    payload["port"] = *info.port;
    payload["claim_code"] = json::utf8(*info.claimCode);
    return payload;
}

std::optional<QrClaimPayload> parseQrClaimPayload(const QString &text)
{
    const std::optional<Json> object = json::parseObject(text.trimmed());
    if (!object)
        return std::nullopt;
    // A numeric claim_code such as 123456 comes back as the text "123456" through claimFieldText.
    std::optional<QString> code = claimFieldText(*object, "claim_code");
    if (!code)
        return std::nullopt;
    QrClaimPayload payload;
    payload.claimCode = *code;
    payload.deviceId = claimFieldText(*object, "device_id");
    payload.ip = claimFieldText(*object, "ip");
    if (const auto port = object->find("port"); port != object->end())
        payload.port = coerceClaimPort(*port);
    return payload;
}

bool isSixDigitCode(const QString &code)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(code.trimmed()).hasMatch();
}

std::optional<QString> claimCodeFromQr(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Tried in order: bare six digits, then a claim object, then a link. A code taken from JSON or
    // a link is not checked for six digits.
    if (isSixDigitCode(trimmed))
        return trimmed;
    if (std::optional<QrClaimPayload> payload = parseQrClaimPayload(trimmed))
        return payload->claimCode;
    // Strict parsing rejects malformed text, and a text without a scheme, such as "claim?code=1",
    // gives none.
    const QUrl link(trimmed, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().isEmpty())
        return std::nullopt;
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

} // namespace kestrova
