#pragma once

#include <QString>

#include <optional>

namespace kestrova {

struct FileEntry;

// NAS paths of a file's pictures, for every control that draws one. The id
// goes in percent-encoded as one path segment; an id that cannot be one
// (empty, ".", "..", holding "/") has no path, since it would name another
// endpoint.
std::optional<QString> fileContentPath(const QString &id);
std::optional<QString> fileThumbnailPath(const QString &id, int size);

// A file (not a folder) of the image kind by MIME type or extension.
bool fileEntryIsImage(const FileEntry &entry);

// Whether the NAS can give a thumbnail of the entry: a file outside the
// encrypted folders with a checksum, that is an image or (by MIME type only)
// a video.
bool fileEntryUsesThumbnailApi(const FileEntry &entry);

} // namespace kestrova
