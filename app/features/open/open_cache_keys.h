#pragma once

#include <QString>

namespace kestrova {

struct FileEntry;

// The directory name of a NAS file in the open cache: the hex SHA-256 of its
// id, so that no two ids share a directory and no id can name a path.
QString openCacheSafeId(const QString &fileId);

// The NAS version a copy belongs to: "sum:" and the checksum, or without one
// "stat:" with the size and the change time in microseconds.
QString openCacheMarker(const FileEntry &entry);

// The safe id, "/" and the marker: a change of content on the NAS gives
// another key, so an old copy is never served again.
QString openCacheKey(const FileEntry &entry);

} // namespace kestrova
