/*
 * Works out what a file row shows next to the name: the subtitle, the kind's glyph and colour, and
 * the preview slot. fileRowLookOf combines the three helpers below, which controls given only an
 * entry also call one at a time.
 */
#include "core/theme/components/file_row_look.h"

#include "core/api/file_entry.h"
#include "core/theme/components/file_kind.h"
#include "core/theme/components/file_preview_paths.h"
#include "core/utils/byte_format.h"
#include "core/utils/date_format.h"

namespace kestrova {

FileRowLook fileRowLookOf(const FileEntry &entry)
{
    FileKindLook kind = fileKindLookOf(entry);
    // The glyph is moved out of the temporary look; the colour is copied.
    return {.subtitle = fileRowSubtitle(entry),
            .glyph = std::move(kind.glyph),
            .color = kind.color,
            .preview = filePreviewKind(entry)};
}

FileKindLook fileKindLookOf(const FileEntry &entry)
{
    return fileKindLook(fileKindOf(entry.isFolder(), entry.mimeType, entry.name));
}

QString fileRowSubtitle(const FileEntry &entry)
{
    const QString date = formatShortDate(entry.updatedAt);
    // Example: a file gives its formatted size, " · " and the short date; a folder gives only the
    // date.
    return entry.isFolder() ? date : formatBytes(entry.sizeBytes) + QStringLiteral(" · ") + date;
}

QString filePreviewKind(const FileEntry &entry)
{
    if (!fileEntryUsesThumbnailApi(entry))
        return QStringLiteral("icon");
    // Passing the thumbnail test means the entry is an image or a video, so anything that is not
    // an image here is a video.
    return fileEntryIsImage(entry) ? QStringLiteral("image") : QStringLiteral("video");
}

} // namespace kestrova
