/*
 * Turns a files API id into one encoded path segment, or throws VALIDATION_ID when
 * encodePathSegment yields none.
 */
#include "core/files/files_path.h"

#include "core/api/api_exception.h"
#include "core/http/path_segment.h"

namespace kestrova {

QString filesPathSegment(const QString &id)
{
    if (std::optional<QString> segment = encodePathSegment(id))
        return std::move(*segment);
    throw ApiException(QStringLiteral("VALIDATION_ID"), QStringLiteral("This item cannot be addressed on the NAS"), QString());
}

} // namespace kestrova
