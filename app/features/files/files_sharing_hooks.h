#pragma once

#include "platform/state/container.h"

#include "core/api/file_entry.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

namespace kestrova {

// What the file browser needs of sharing: the share dialogs of its menus, the
// local trash rows the screen adds for a delete, restoring from the NAS's
// trash for an undo, and the sharing data, which a refused delete makes
// stale. The sharing feature provides it; until then nothing is offered or
// kept and nothing can be restored.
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

    // Whether the share items are offered: the dialogs exist and the member's
    // role on the active NAS is not "guest" (a role not known yet is not).
    virtual bool mayShare() const = 0;
    // The links of an entry, over the asking screen `context`.
    virtual void showShareDialog(QObject *context, const QString &id, const QString &name, bool isFolder) = 0;
    // Sharing a folder with a member of the NAS.
    virtual void showShareWithUserDialog(QObject *context, const QString &id, const QString &name) = 0;
};

extern const Provider<FilesSharingHooks> filesSharingHooksProvider;

} // namespace kestrova
