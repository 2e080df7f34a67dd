/*
 * Maps NAS files to the MIME types used when handing them to installed applications. One fixed
 * extension table drives desktopMimeFor and, through its values, desktopOpenableMimes, so the
 * types the plug-in is asked about are exactly those the table can produce.
 */
#include "features/open/desktop_mime.h"

#include "core/api/file_entry.h"
#include "features/open/open_kind.h"

#include <QHash>

namespace kestrova {
namespace {

const QHash<QString, QString> &desktopMimeByExtension()
{
    static const QHash<QString, QString> mimes{
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("wmv"), QStringLiteral("video/x-ms-wmv")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/opus")},
        {QStringLiteral("wma"), QStringLiteral("audio/x-ms-wma")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")}};
    return mimes;
}

} // namespace

std::optional<QString> desktopMimeFor(const FileEntry &entry)
{
    // The last dot counts, so "clip.final.MP4" gives "mp4" after lowering; a name ending in a dot
    // gives an empty extension that no table entry matches.
    const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = entry.name.mid(dot + 1).toLower();
    const auto mime = desktopMimeByExtension().constFind(extension);
    // A table hit is refused when the extension's open kind differs from the entry's own, so a
    // ".mp4" whose entry resolves to another open kind gets none.
    if (mime == desktopMimeByExtension().cend() || openKindByExtension(extension) != openKindFor(entry))
        return std::nullopt;
    return *mime;
}

QString externalMimeFor(const FileEntry &entry)
{
    // The stored type is returned as it is; only the octet-stream check ignores case.
    if (!entry.mimeType.isEmpty() && entry.mimeType.toLower() != QLatin1String("application/octet-stream"))
        return entry.mimeType;
    switch (openKindFor(entry)) {
    case OpenKind::image:
        return QStringLiteral("image/*");
    case OpenKind::video:
        return QStringLiteral("video/*");
    case OpenKind::audio:
        return QStringLiteral("audio/*");
    case OpenKind::pdf:
        return QStringLiteral("application/pdf");
    case OpenKind::none:
        break;
    }
    return QStringLiteral("*/*");
}

const QSet<QString> &desktopOpenableMimes()
{
    static const QSet<QString> mimes = [] {
        // Built once from the table's values; "mpg" and "mpeg" share one type, so it appears once
        // in the set.
        const auto values = desktopMimeByExtension().values();
        return QSet<QString>(values.cbegin(), values.cend());
    }();
    return mimes;
}

const QSet<QString> &webLinkRefusingApps()
{
    static const QSet<QString> apps{QStringLiteral("com.apple.Music")};
    return apps;
}

} // namespace kestrova
