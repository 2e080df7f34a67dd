#include "core/theme/components/file_controls.h"

#include "core/theme/components/drive_labels.h"
#include "core/theme/components/file_kind.h"
#include "core/theme/components/file_preview_paths.h"
#include "core/utils/byte_format.h"
#include "core/utils/date_format.h"

namespace kestrova {

QVariantMap FileControls::kindLook(const QString &type, const QString &mimeType, const QString &name) const
{
    const FileKindLook look = fileKindLook(fileKindOf(type == QLatin1String("folder"), mimeType, name));
    return {{QStringLiteral("glyph"), look.glyph}, {QStringLiteral("color"), look.color}};
}

QString FileControls::subtitle(const FileEntry &entry) const
{
    const QString date = formatShortDate(entry.updatedAt);
    return entry.isFolder() ? date : formatBytes(entry.sizeBytes) + QStringLiteral(" · ") + date;
}

bool FileControls::isImage(const FileEntry &entry) const
{
    return fileEntryIsImage(entry);
}

bool FileControls::usesThumbnailApi(const FileEntry &entry) const
{
    return fileEntryUsesThumbnailApi(entry);
}

QString FileControls::thumbnailPath(const QString &id, int size) const
{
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
