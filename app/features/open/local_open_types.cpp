/*
 * Holds the fixed table of extensions, open kinds and MIME types that a local file may have, and
 * lookups over it. registeredOpenTypesFor narrows the table, and two providers give build-wide
 * switches as bool values.
 */
#include "features/open/local_open_types.h"

#include <algorithm>

namespace kestrova {

const QList<LocalOpenType> &localOpenTypes()
{
    // The function-local static is built on the first call, and every caller gets a reference to
    // that same list. Each extension appears once, while both jpeg and jpg map to image/jpeg.
    static const QList<LocalOpenType> types{
        {QStringLiteral("avif"), OpenKind::image, QStringLiteral("image/avif")},
        {QStringLiteral("bmp"), OpenKind::image, QStringLiteral("image/bmp")},
        {QStringLiteral("gif"), OpenKind::image, QStringLiteral("image/gif")},
        {QStringLiteral("heic"), OpenKind::image, QStringLiteral("image/heic")},
        {QStringLiteral("heif"), OpenKind::image, QStringLiteral("image/heif")},
        {QStringLiteral("jpeg"), OpenKind::image, QStringLiteral("image/jpeg")},
        {QStringLiteral("jpg"), OpenKind::image, QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), OpenKind::image, QStringLiteral("image/png")},
        {QStringLiteral("webp"), OpenKind::image, QStringLiteral("image/webp")},
        {QStringLiteral("mp4"), OpenKind::video, QStringLiteral("video/mp4")},
        {QStringLiteral("m4v"), OpenKind::video, QStringLiteral("video/x-m4v")},
        {QStringLiteral("mov"), OpenKind::video, QStringLiteral("video/quicktime")},
        {QStringLiteral("mkv"), OpenKind::video, QStringLiteral("video/x-matroska")},
        {QStringLiteral("webm"), OpenKind::video, QStringLiteral("video/webm")},
        {QStringLiteral("avi"), OpenKind::video, QStringLiteral("video/x-msvideo")},
        {QStringLiteral("aac"), OpenKind::audio, QStringLiteral("audio/aac")},
        {QStringLiteral("flac"), OpenKind::audio, QStringLiteral("audio/flac")},
        {QStringLiteral("m4a"), OpenKind::audio, QStringLiteral("audio/mp4")},
        {QStringLiteral("mp3"), OpenKind::audio, QStringLiteral("audio/mpeg")},
        {QStringLiteral("ogg"), OpenKind::audio, QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), OpenKind::audio, QStringLiteral("audio/opus")},
        {QStringLiteral("wav"), OpenKind::audio, QStringLiteral("audio/wav")},
        {QStringLiteral("wma"), OpenKind::audio, QStringLiteral("audio/x-ms-wma")},
        {QStringLiteral("pdf"), OpenKind::pdf, QStringLiteral("application/pdf")}};
    return types;
}

QList<LocalOpenType> registeredOpenTypesFor()
{
    QList<LocalOpenType> types;
    // Both calls return the same static list, so the two iterators belong to one container; the
    // result keeps table order and drops only the pdf row.
    std::copy_if(localOpenTypes().cbegin(), localOpenTypes().cend(), std::back_inserter(types),
                 [](const LocalOpenType &type) { return type.kind != OpenKind::pdf; });
    return types;
}

std::optional<LocalOpenType> localOpenTypeOf(const QList<LocalOpenType> &types, const QString &extension)
{
    // The comparison is exact and case-sensitive, so "JPG" finds nothing; callers must pass a
    // lower-case extension.
    const auto found = std::find_if(types.cbegin(), types.cend(),
                                    [&](const LocalOpenType &type) { return type.extension == extension; });
    if (found == types.cend())
        return std::nullopt;
    return *found;
}

// Each provider makes a heap bool: installed applications are on, and the browser frame for PDFs
// is off.
const Provider<bool> opensInInstalledAppProvider{"opensInInstalledApp",
                                                 [](Container &) { return std::make_unique<bool>(true); }};
const Provider<bool> showsPdfInBrowserProvider{"showsPdfInBrowser",
                                               [](Container &) { return std::make_unique<bool>(false); }};

} // namespace kestrova
