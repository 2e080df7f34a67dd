#pragma once

#include "core/utils/outside_kestrova_root_error.h"

#include <QString>

#include <optional>

namespace kestrova {

// Every deletion of our own files on the user's disk goes through these two
// calls. They remove one regular file or one empty directory, and only after
// proving that the path, with every symbolic link resolved, lies inside `root`;
// anything unproven is refused with OutsideKestrovaRootError. Nothing is ever
// removed recursively, and no symbolic link is ever followed or removed.
// File-system errors of the final removal propagate as
// std::filesystem::filesystem_error.

// Deletes `path` if it is a regular file inside `root`; nothing at `path` is
// not an error (but `root` must still resolve).
void deleteInsideKestrovaRoot(const QString &path, const QString &root);

// Removes `directory` if it is inside `root`, is not `root` itself and is
// empty; a missing, non-empty or root directory is left alone silently.
void removeEmptyDirInsideRoot(const QString &directory, const QString &root);

// `path` with all symbolic links resolved, or none when that fails.
std::optional<QString> canonicalPathOrNull(const QString &path);

// The last non-empty segment of `path` split at "/" and "\"; the path itself
// when it has none.
QString basenameOfPath(const QString &path);

} // namespace kestrova
