/*
 * Lenient readers shared by the files-API decoders: numbers that may arrive as fractions, and
 * times that fall back to the current moment.
 */
#include "core/api/files_json.h"

#include <QDateTime>

#include <cmath>

namespace kestrova::filesjson {

qint64 readTruncatedInt(const Json &object, std::string_view key, qint64 fallback)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    // Floats are cut explicitly, so 3.7 gives 3 and -3.7 gives -3.
    if (found->is_number_float())
        return qint64(std::trunc(found->get<double>()));
    if (found->is_number())
        return found->get<qint64>();
    throw JsonDecodeError(std::string(key) + " is not a number");
}

Timestamp readTimeOrNow(const Json &object, std::string_view key)
{
    if (const std::optional<QString> text = json::readOptionalString(object, key)) {
        if (const auto parsed = Timestamp::parseIso8601(*text))
            return *parsed;
    }
    // Current time in milliseconds, times 1000 for the microsecond timestamp.
    return Timestamp::fromMicrosSinceEpoch(QDateTime::currentMSecsSinceEpoch() * 1000, false);
}

} // namespace kestrova::filesjson
