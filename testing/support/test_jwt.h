#pragma once

#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QString>

namespace kestrova::testing {

// An unsigned JWT with the given payload, as a NAS's tokens look to the client.
inline QString tokenWithPayload(const QByteArray &payload)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256"})") + QLatin1Char('.') + part(payload) + QStringLiteral(".sig");
}

// A JWT whose payload carries only "exp".
inline QString tokenExpiringAt(Timestamp expiry)
{
    return tokenWithPayload(QByteArray(R"({"exp":)") + QByteArray::number(expiry.microsSinceEpoch() / 1'000'000) + '}');
}

} // namespace kestrova::testing
