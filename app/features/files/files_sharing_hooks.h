#pragma once

#include "platform/state/container.h"

#include "core/api/file_entry.h"

#include <QCoroTask>
#include <QStringList>

namespace kestrova {

// What the file browser's deletes need of sharing: the local trash rows the
// screen adds for a delete, restoring from the NAS's trash for an undo, and
// the sharing data, which a refused delete makes stale. The sharing feature
// provides it; until then nothing is kept and nothing can be restored.
class FilesSharingHooks {
public:
    virtual ~FilesSharingHooks() = default;

    // Lists a deleted entry (at `path` below the drive root) in the trash at once.
    virtual void moveToTrash(const FileEntry &entry, const QString &path) = 0;
    // True when every file was found in the NAS's trash and restored.
    virtual QCoro::Task<bool> restoreDeleted(QStringList fileIds) = 0;
    // Drops the local trash rows of these files.
    virtual void discardLocalTrash(const QStringList &fileIds) = 0;
    // Reloads links, shares and the trash.
    virtual QCoro::Task<> reload() = 0;
};

extern const Provider<FilesSharingHooks> filesSharingHooksProvider;

} // namespace kestrova
