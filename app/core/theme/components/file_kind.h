#pragma once

#include <QColor>
#include <QString>

namespace kestrova {

// The seven kinds a file type icon tells apart, each with its own glyph and a
// colour that stays the same in both themes.
enum class FileKind { folder, pdf, image, video, audio, code, other };

struct FileKindLook {
    QString glyph; // a Material icon name
    QColor color;
};

// The first matching kind: folders always; then PDF, image, video, audio and
// text or code, each matched by its MIME type or the name's extension, in
// that order; anything else is `other`. The extension is the name's last
// "."-separated piece, lower-cased (a name without a dot is its own extension).
FileKind fileKindOf(bool folder, const QString &mimeType, const QString &name);

FileKindLook fileKindLook(FileKind kind);

// The image rule of the kinds: a MIME type that starts with "image/" (in any
// case) or one of the extensions jpg, jpeg, png, gif, webp.
bool matchesImageKind(const QString &mimeType, const QString &name);

} // namespace kestrova
