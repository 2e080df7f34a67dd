/*
 * Finds the "sub" claim by splitting on dots, strictly decoding the middle part as base64url, then
 * UTF-8, then JSON. Every failure before the object check yields none.
 */
#include "core/bugreport/jwt_subject.h"

#include "platform/json/json.h"

#include <QStringDecoder>

namespace kestrova {

std::optional<QString> jwtSubject(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::Base64UrlEncoding |
                                                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // A stateless decoder with hasError turns invalid UTF-8 into none instead of replacement
    // characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const auto payload = json::parse(text.toStdString());
    if (!payload)
        return std::nullopt;
    json::requireObject(*payload, "token payload");
    return json::readOptionalString(*payload, "sub");
}

} // namespace kestrova
