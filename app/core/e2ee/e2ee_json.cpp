/*
 * JSON helpers for encryption records: base64 out, strict base64 in, and a lenient optional time.
 */
#include "core/e2ee/e2ee_json.h"

namespace kestrova::e2eeJson {

std::string base64(QByteArrayView bytes)
{
    return bytes.toByteArray().toBase64().toStdString();
}

QByteArray requireBase64(const Json &object, std::string_view key)
{
    const QString text = json::requireString(object, key);
    // Aborting on errors rejects stray characters instead of skipping them; a non-Latin-1
    // character turns into '?' here and fails as well.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw JsonDecodeError(std::string(key) + " is not base64");
    return decoded.decoded;
}

std::optional<Timestamp> optionalTime(const Json &object, std::string_view key)
{
    const auto found = object.find(key);
    // A missing member, or one that is not a string such as null, yields none without error.
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return Timestamp::parseIso8601(json::text(found->get<std::string>()));
}

} // namespace kestrova::e2eeJson
