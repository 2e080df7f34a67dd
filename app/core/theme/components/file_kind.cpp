/*
 * Sorts a file into one of seven kinds by its folder flag, MIME type and name, and maps each kind
 * to its glyph and colour. fileKindOf tries the kinds in a fixed order and returns the first
 * match. The image test is also exported so that preview code applies the same rule.
 */
#include "core/theme/components/file_kind.h"

#include <QStringList>

namespace kestrova {
namespace {

// The name's last "."-separated piece, lower-cased.
QString extensionOf(const QString &name)
{
    // Examples: "photo.JPG" gives "jpg", "archive.tar.gz" gives "gz", and "README", which has no
    // dot, gives "readme".
    return name.section(QLatin1Char('.'), -1).toLower();
}

bool matches(const QString &mime, const char *mimePrefix, const QString &extension, const QStringList &extensions)
{
    // The prefix test is case-sensitive, so callers pass the MIME type already lower-cased.
    return mime.startsWith(QLatin1String(mimePrefix)) || extensions.contains(extension);
}

} // namespace

bool matchesImageKind(const QString &mimeType, const QString &name)
{
    // The MIME type is lowered here as well, because this function is also called directly and not
    // only from fileKindOf.
    return matches(mimeType.toLower(), "image/", extensionOf(name),
                   {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                    QStringLiteral("webp")});
}

FileKind fileKindOf(bool folder, const QString &mimeType, const QString &name)
{
    if (folder)
        return FileKind::folder;
    const QString mime = mimeType.toLower();
    const QString extension = extensionOf(name);
    // PDF is tested first, so a PDF is never classed as an image or as code.
    if (extension == QLatin1String("pdf") || mime == QLatin1String("application/pdf"))
        return FileKind::pdf;
    if (matchesImageKind(mime, name))
        return FileKind::image;
    if (matches(mime, "video/", extension, {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("avi")}))
        return FileKind::video;
    if (matches(mime, "audio/", extension, {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("ogg")}))
        return FileKind::audio;
    // Any "text/" MIME type, plain text included, counts as code.
    if (matches(mime, "text/", extension,
                {QStringLiteral("yaml"), QStringLiteral("json"), QStringLiteral("xml"), QStringLiteral("dart"),
                 QStringLiteral("js"), QStringLiteral("html"), QStringLiteral("css")}))
        return FileKind::code;
    return FileKind::other;
}

FileKindLook fileKindLook(FileKind kind)
{
    switch (kind) {
    case FileKind::folder:
        return {QStringLiteral("folder"), QColor::fromRgba(0xFFD97706)};
    case FileKind::pdf:
        return {QStringLiteral("picture_as_pdf"), QColor::fromRgba(0xFFDC2626)};
    case FileKind::image:
        return {QStringLiteral("image"), QColor::fromRgba(0xFF16A34A)};
    case FileKind::video:
        return {QStringLiteral("play_circle_fill"), QColor::fromRgba(0xFF9333EA)};
    case FileKind::audio:
        return {QStringLiteral("audiotrack"), QColor::fromRgba(0xFF0D9488)};
    case FileKind::code:
        return {QStringLiteral("code"), QColor::fromRgba(0xFF2563EB)};
    case FileKind::other:
        break;
    }
    return {QStringLiteral("insert_drive_file"), QColor::fromRgba(0xFF64748B)};
}

} // namespace kestrova
