#pragma once

#include "core/api/file_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

namespace kestrova {

class FilesController;
class FilesSharingHooks;
template <class T>
class StateNotifier;
struct E2eeSessionState;

// One delete that can still be undone, for as long as its snack bar shows:
// the entries it removed from the browser (with their loaded descendants).
// A new delete ends the one before it.
class DeleteUndo : public QObject {
    Q_OBJECT
public:
    DeleteUndo(FilesController &files, FilesSharingHooks &sharing, const StateNotifier<E2eeSessionState> &session);

    static inline const QString undoFailedText = QStringLiteral("Couldn't undo — the file is in Trash.");

    // Deletes the entries and answers the message of the snack bar that
    // offers the undo; empty when nothing was removed.
    QString deleteWithUndo(const QStringList &ids);
    // Puts the entries back, from the offline queue or from the NAS's trash;
    // false when some stay deleted.
    QCoro::Task<bool> undo();
    // The snack bar closed without its action: the delete stands.
    void end();

private:
    FilesController &_files;
    FilesSharingHooks &_sharing;
    const StateNotifier<E2eeSessionState> &_session;
    QList<FileEntry> _removed;
};

} // namespace kestrova
