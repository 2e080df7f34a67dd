/*
 * Classifies how a file opens. openKindFor returns none for folders, then checks the lower-cased
 * MIME type, and falls back to the name's extension only when the MIME type names none of the four
 * families.
 */
#include "features/open/open_kind.h"

#include "core/api/file_entry.h"

#include <QHash>

namespace kestrova {

OpenKind openKindByExtension(const QString &extension)
{
    // Built once, on the first call. Keys are lower-case with no dot, so callers must lower-case
    // first, as openKindFor does; any extension not listed gives none through value's default.
    static const QHash<QString, OpenKind> kinds{
        {QStringLiteral("jpg"), OpenKind::image},  {QStringLiteral("jpeg"), OpenKind::image},
        {QStringLiteral("png"), OpenKind::image},  {QStringLiteral("gif"), OpenKind::image},
        {QStringLiteral("webp"), OpenKind::image}, {QStringLiteral("bmp"), OpenKind::image},
        {QStringLiteral("heic"), OpenKind::image}, {QStringLiteral("heif"), OpenKind::image},
        {QStringLiteral("avif"), OpenKind::image}, {QStringLiteral("mp4"), OpenKind::video},
        {QStringLiteral("mkv"), OpenKind::video},  {QStringLiteral("mov"), OpenKind::video},
        {QStringLiteral("avi"), OpenKind::video},  {QStringLiteral("webm"), OpenKind::video},
        {QStringLiteral("m4v"), OpenKind::video},  {QStringLiteral("mpg"), OpenKind::video},
        {QStringLiteral("mpeg"), OpenKind::video}, {QStringLiteral("wmv"), OpenKind::video},
        {QStringLiteral("mp3"), OpenKind::audio},  {QStringLiteral("flac"), OpenKind::audio},
        {QStringLiteral("wav"), OpenKind::audio},  {QStringLiteral("m4a"), OpenKind::audio},
        {QStringLiteral("aac"), OpenKind::audio},  {QStringLiteral("ogg"), OpenKind::audio},
        {QStringLiteral("opus"), OpenKind::audio}, {QStringLiteral("wma"), OpenKind::audio},
        {QStringLiteral("pdf"), OpenKind::pdf}};
    return kinds.value(extension, OpenKind::none);
}

OpenKind openKindFor(const FileEntry &entry)
{
    if (entry.isFolder())
        return OpenKind::none;
    // The MIME type wins over the name, so "scan.jpg" typed application/pdf opens as pdf; toLower
    // makes the comparison case-insensitive.
    const QString mime = entry.mimeType.toLower();
    if (mime == QLatin1String("application/pdf"))
        return OpenKind::pdf;
    if (mime.startsWith(QLatin1String("image/")))
        return OpenKind::image;
    if (mime.startsWith(QLatin1String("video/")))
        return OpenKind::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return OpenKind::audio;
    // Only the last dot counts: "archive.tar.gz" looks up "gz" and gets none, while ".mp3" still
    // looks up "mp3" and gets audio.
    const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, or ending in one such as "notes.", has no extension to look up.
    if (dot < 0 || dot == entry.name.size() - 1)
        return OpenKind::none;
    return openKindByExtension(entry.name.mid(dot + 1).toLower());
}

} // namespace kestrova
