/*
 * Rejects segments that would resolve to another path, then percent-encodes every byte outside the
 * unreserved set, so "a b?" becomes "a%20b%3F".
 */
#include "core/http/path_segment.h"

#include <QUrl>

namespace kestrova {

std::optional<QString> encodePathSegment(const QString &segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
        || segment.contains(QLatin1Char('/')))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace kestrova
