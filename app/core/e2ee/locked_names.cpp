/*
 * Replaces the names of encrypted entries with fixed placeholders whenever the encryption session
 * is locked. Entries that are not encrypted, and the order of the list, are left unchanged.
 */
#include "core/e2ee/locked_names.h"

#include <algorithm>

namespace kestrova {

QList<FileEntry> hideIfLocked(const E2eeSessionState &session, const QList<FileEntry> &entries)
{
    const bool anyEncrypted = std::any_of(entries.begin(), entries.end(), [](const FileEntry &e) { return e.encrypted(); });
    // With no encrypted entries, or an unlocked session, the input is returned as it is and no new
    // list is built.
    if (!anyEncrypted || session.unlocked)
        return entries;
    QList<FileEntry> shown;
    shown.reserve(entries.size());
    for (const FileEntry &entry : entries) {
        if (!entry.encrypted()) {
            shown.append(entry);
            continue;
        }
        const char *placeholder = entry.isFolder() ? lockedNames::folder : lockedNames::file;
        // Only the name is replaced; copyWith carries every other field of the entry over.
        shown.append(entry.copyWith({.name = QString::fromLatin1(placeholder)}));
    }
    return shown;
}

} // namespace kestrova
