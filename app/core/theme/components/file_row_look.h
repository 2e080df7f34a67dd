#pragma once

#include "core/theme/components/file_kind.h"

#include <QColor>
#include <QString>

namespace kestrova {

struct FileEntry;

// What a file row or tile shows of an entry besides its name, worked out
// once per entry so that a scrolling list only copies it.
struct FileRowLook {
    // A folder's change date ("2024-03-07"); a file's size, " · " and that date.
    QString subtitle;
    // The type icon's glyph and colour.
    QString glyph;
    QColor color;
    // The picture slot: "image" and "video" ask the NAS for a thumbnail,
    // "icon" shows the type icon.
    QString preview;
};

FileRowLook fileRowLookOf(const FileEntry &entry);

// The parts of the look, for controls that are given an entry alone.
FileKindLook fileKindLookOf(const FileEntry &entry);
QString fileRowSubtitle(const FileEntry &entry);
QString filePreviewKind(const FileEntry &entry);

} // namespace kestrova
