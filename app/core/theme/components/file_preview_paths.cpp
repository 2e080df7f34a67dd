/*
 * Builds the NAS paths for a file's content and thumbnail, and decides whether an entry can use
 * the thumbnail endpoint. Both paths share one builder that encodes the id as a single path
 * segment and refuses an id that cannot be one.
 */
#include "core/theme/components/file_preview_paths.h"

#include "core/api/file_entry.h"
#include "core/http/path_segment.h"
#include "core/theme/components/file_kind.h"

namespace kestrova {
namespace {

std::optional<QString> filePath(const QString &id, const QString &rest)
{
    const std::optional<QString> segment = encodePathSegment(id);
    // Without a valid segment no path is built, so no request can reach a different endpoint.
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/v1/files/") + *segment + rest;
}

} // namespace

std::optional<QString> fileContentPath(const QString &id)
{
    return filePath(id, QStringLiteral("/content"));
}

std::optional<QString> fileThumbnailPath(const QString &id, int size)
{
    // Example: size 128 gives "/api/v1/files/<segment>/thumbnail?size=128".
    return filePath(id, QStringLiteral("/thumbnail?size=") + QString::number(size));
}

bool fileEntryIsImage(const FileEntry &entry)
{
    return !entry.isFolder() && matchesImageKind(entry.mimeType, entry.name);
}

bool fileEntryUsesThumbnailApi(const FileEntry &entry)
{
    // A video qualifies only by its MIME type, unlike an image, which may also match by extension.
    return !entry.isFolder() && !entry.encrypted() && entry.thumbReady()
           && (fileEntryIsImage(entry) || entry.mimeType.toLower().startsWith(QLatin1String("video/")));
}

} // namespace kestrova
