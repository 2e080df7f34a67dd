#pragma once

#include <QString>

namespace kestrova {

struct FileEntry;

enum class OpenKind { image, video, audio, pdf, none };

// How a file opens: by its MIME type when that tells, else by its name's
// extension; folders and unknown files are `none`.
OpenKind openKindFor(const FileEntry &entry);

// The kind of a lower-case extension without its dot.
OpenKind openKindByExtension(const QString &extension);

} // namespace kestrova
