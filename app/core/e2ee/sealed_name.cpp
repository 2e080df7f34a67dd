/*
 * Seals names by wrapping their UTF-8 bytes under a key and writing the result as base64url text.
 * Unsealing reverses each step and reports bad text as E2eeFormatException. Errors from
 * unwrapping, such as a wrong key, pass through unchanged.
 */
#include "core/e2ee/sealed_name.h"

#include "core/e2ee/e2ee_format_exception.h"
#include "core/e2ee/wrapped_blob.h"

#include <QStringDecoder>

namespace kestrova {

QString sealName(const QString &name, QByteArrayView key)
{
    // The default Base64UrlEncoding keeps the '=' padding.
    return QString::fromLatin1(wrapKey(name.toUtf8(), key).toBase64(QByteArray::Base64UrlEncoding));
}

QString unsealName(const QString &sealed, QByteArrayView key)
{
    QByteArray text = sealed.toLatin1();
    // Qt's strict decoder wants the padding that some writers leave out.
    text.append((4 - text.size() % 4) % 4, '=');
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 become '?', which the decoder refuses too.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw E2eeFormatException(QStringLiteral("sealed name is not base64url text"));
    // Unwrapping happens before the UTF-8 check, so a wrong key fails in unwrapKey, not here.
    const SecretBytes plain = unwrapKey(decoded.decoded, key);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded in one stateless pass; any invalid byte sequence sets the error flag that is checked
    // next.
    QString name = utf8(plain.view());
    if (utf8.hasError())
        throw E2eeFormatException(QStringLiteral("sealed name is not UTF-8 text"));
    return name;
}

} // namespace kestrova
