#pragma once

#include <QString>

namespace kestrova {

// An id of the files API (file, folder, upload session) as one percent-encoded
// path segment. Throws ApiException "VALIDATION_ID" for an id that would
// reach another endpoint (empty, ".", "..").
QString filesPathSegment(const QString &id);

} // namespace kestrova
