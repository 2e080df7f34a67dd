/*
 * Exposes to QML, as one singleton, the file-kind, row-look, preview-path and drive-temperature
 * helpers. Each method passes its arguments through to a shared free function, so QML controls and
 * C++ code follow the same rules.
 */
#include "core/theme/components/file_controls.h"

#include "core/theme/components/drive_labels.h"
#include "core/theme/components/file_kind.h"
#include "core/theme/components/file_preview_paths.h"
#include "core/theme/components/file_row_look.h"

namespace kestrova {

QVariantMap FileControls::kindLook(const QString &type, const QString &mimeType, const QString &name) const
{
    // Only the exact string "folder" counts as a folder; any other `type` is judged by its MIME
    // type and name.
    const FileKindLook look = fileKindLook(fileKindOf(type == QLatin1String("folder"), mimeType, name));
    return {{QStringLiteral("glyph"), look.glyph}, {QStringLiteral("color"), look.color}};
}

QString FileControls::subtitle(const FileEntry &entry) const
{
    return fileRowSubtitle(entry);
}

QString FileControls::kindGlyph(const FileEntry &entry) const
{
    return fileKindLookOf(entry).glyph;
}

QColor FileControls::kindColor(const FileEntry &entry) const
{
    return fileKindLookOf(entry).color;
}

QString FileControls::previewKind(const FileEntry &entry) const
{
    return filePreviewKind(entry);
}

QString FileControls::thumbnailPath(const QString &id, int size) const
{
    // An id that cannot be a path segment gives nullopt, which QML receives as an empty string.
    return fileThumbnailPath(id, size).value_or(QString());
}

QString FileControls::contentPath(const QString &id) const
{
    return fileContentPath(id).value_or(QString());
}

QString FileControls::temperatureText(double celsius) const
{
    return driveTemperatureText(celsius);
}

QColor FileControls::temperatureColor(double celsius) const
{
    return driveTemperatureColor(celsius);
}

} // namespace kestrova
