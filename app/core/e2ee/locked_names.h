#pragma once

#include "core/api/file_entry.h"
#include "core/e2ee/e2ee_session_state.h"

#include <QList>

namespace kestrova {

// Names shown for encrypted items whose sealed names cannot be read.
namespace lockedNames {
inline constexpr char folder[] = "Encrypted folder";
inline constexpr char file[] = "Encrypted file";
// Unlocked, but the sealed name would not open.
inline constexpr char unreadable[] = "Encrypted (unreadable)";
} // namespace lockedNames

// The entries as they may be shown: unchanged (the same list) while the
// encryption session is unlocked; otherwise a list in the same order whose
// encrypted items carry the placeholder name of their type.
QList<FileEntry> hideIfLocked(const E2eeSessionState &session, const QList<FileEntry> &entries);

} // namespace kestrova
