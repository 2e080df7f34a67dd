#pragma once

#include "core/api/file_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace kestrova {

class E2eeUnlockFlow;
class FilesController;
class FilesSharingHooks;

// One delete that can still be undone, for as long as its snack bar shows:
// the entries it removed from the browser (with their loaded descendants).
// A new delete ends the one before it.
class DeleteUndo : public QObject {
    Q_OBJECT
public:
    DeleteUndo(FilesController &files, FilesSharingHooks &sharing, E2eeUnlockFlow &unlock);

    static inline const QString undoFailedText = QStringLiteral("Couldn't undo — the file is in Trash.");

    // Deletes the entries and answers the message of the snack bar that
    // offers the undo; empty when nothing was removed.
    QString deleteWithUndo(const QStringList &ids);
    // Puts the entries back, from the offline queue or from the NAS's trash;
    // false when some stay deleted. Encrypted entries come back from the
    // trash only into an unlocked session, which `screen` may ask for.
    QCoro::Task<bool> undo(QPointer<QObject> screen);
    // The snack bar closed without its action: the delete stands.
    void end();

private:
    FilesController &_files;
    FilesSharingHooks &_sharing;
    E2eeUnlockFlow &_unlock;
    QList<FileEntry> _removed;
};

} // namespace kestrova
