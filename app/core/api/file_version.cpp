/*
 * Decodes one earlier version of a file from a files-API JSON object.
 */
#include "core/api/file_version.h"

#include "core/api/files_json.h"

namespace kestrova {

FileVersion FileVersion::fromJson(const Json &object)
{
    json::requireObject(object, "file version");
    FileVersion version;
    version.versionNumber = json::readInt(object, "version_number");
    // A fractional size such as 12.9 reads as 12; an absent or null size is 0.
    version.sizeBytes = filesjson::readTruncatedInt(object, "size_bytes", 0);
    version.createdAt = filesjson::readTimeOrNow(object, "created_at");
    return version;
}

} // namespace kestrova
