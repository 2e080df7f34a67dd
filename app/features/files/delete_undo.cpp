/*
 * Deletes file entries and keeps a single pending undo for them. deleteWithUndo ends any earlier
 * pending undo, removes the entries from the files state and moves the top-level ones to trash
 * through the sharing hooks. end forgets the pending list. undo cancels deletes that are still
 * queued, then restores from trash the entries that are already gone, unlocking first when any of
 * them is encrypted.
 */
#include "features/files/delete_undo.h"

#include "features/files/e2ee_unlock_flow.h"
#include "features/files/files_controller.h"
#include "features/files/files_sharing_hooks.h"

#include <QPointer>

#include <set>

namespace kestrova {
namespace {

std::set<QString> idsOf(const QList<FileEntry> &entries)
{
    std::set<QString> ids;
    for (const FileEntry &entry : entries)
        ids.insert(entry.id);
    return ids;
}

// The entries whose parent is not among them.
QList<FileEntry> topLevelOf(const QList<FileEntry> &entries)
{
    const std::set<QString> ids = idsOf(entries);
    QList<FileEntry> top;
    // Example: deleting folder A together with its file B. B's parent A is also in the list, so
    // only A is top-level.
    for (const FileEntry &entry : entries)
        if (!ids.count(entry.parentId))
            top.append(entry);
    return top;
}

} // namespace

DeleteUndo::DeleteUndo(FilesController &files, FilesSharingHooks &sharing, E2eeUnlockFlow &unlock)
    : _files(files), _sharing(sharing), _unlock(unlock)
{
}

QString DeleteUndo::deleteWithUndo(const QStringList &ids)
{
    end();
    // The state is captured before deleting so the paths of removed entries can still be looked
    // up.
    const FilesState before = _files.state();
    _removed = _files.deleteEntries(ids);
    for (const FileEntry &entry : topLevelOf(_removed))
        _sharing.moveToTrash(entry, before.pathOf(entry.id));
    if (_removed.isEmpty())
        return {};
    if (_removed.size() == 1)
        return QLatin1Char('"') + _removed.first().name + QStringLiteral("\" deleted");
    return QString::number(_removed.size()) + QStringLiteral(" items deleted");
}

void DeleteUndo::end()
{
    if (_removed.isEmpty())
        return;
    QStringList ids;
    for (const FileEntry &entry : std::exchange(_removed, {}))
        ids << entry.id;
    _files.forgetRejectedDeletes(ids);
}

QCoro::Task<bool> DeleteUndo::undo(QPointer<QObject> screen)
{
    // Taking _removed out first means a second undo finds nothing and returns true.
    const QList<FileEntry> removed = std::exchange(_removed, {});
    if (removed.isEmpty())
        co_return true;
    QPointer self(this);
    co_await _files.deletesSettled();
    if (!self)
        co_return false;
    const QStringList back = co_await _files.cancelQueuedDelete(removed);
    if (!self)
        co_return false;
    _sharing.discardLocalTrash(back);
    QList<FileEntry> gone;
    // Entries whose queued delete could not be cancelled are the ones restored below.
    for (const FileEntry &entry : removed)
        if (!back.contains(entry.id))
            gone.append(entry);
    if (gone.isEmpty())
        co_return true;
    const bool sealed = std::any_of(gone.cbegin(), gone.cend(), [](const FileEntry &e) { return e.encrypted(); });
    if (sealed) {
        auto unlocking = _unlock.ensureUnlocked(screen);
        const bool unlocked = co_await std::move(unlocking);
        if (!self || !unlocked)
            co_return false;
    }
    QStringList restore;
    for (const FileEntry &entry : topLevelOf(gone))
        restore << entry.id;
    const bool restored = co_await _sharing.restoreDeleted(restore);
    // If this object is gone, the restore result is still returned but the folder is not
    // refreshed.
    if (!self)
        co_return restored;
    co_await _files.refreshFolder();
    co_return restored;
}

} // namespace kestrova
