#pragma once

#include "features/files/file_entry_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kestrova {

class ActiveRoute;
class Container;
class DeleteUndo;
class E2eeUnlockFlow;
struct FilesState;
class FilesController;
class FilesSharingHooks;
class UploadJobs;

// The files screen's view of the file browser: what the screen shows of the
// FilesState, and the operations behind its controls. Outcomes that the
// screen shows as snack bars arrive as `message`; a delete offers its undo
// through `deleted`.
class FilesScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(FileEntryListModel *entries READ entries CONSTANT)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY stateChanged)
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY stateChanged)
    Q_PROPERTY(QString driveName READ driveName NOTIFY stateChanged)
    Q_PROPERTY(bool atDriveRoot READ atDriveRoot NOTIFY stateChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY stateChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY stateChanged)
    // The one selected entry, shown by the details panel; null otherwise.
    Q_PROPERTY(QVariant detailsEntry READ detailsEntry NOTIFY stateChanged)
    Q_PROPERTY(bool hasClipboard READ hasClipboard NOTIFY stateChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY stateChanged)
    Q_PROPERTY(bool canTrash READ canTrash NOTIFY stateChanged)
    Q_PROPERTY(bool canVersion READ canVersion NOTIFY stateChanged)
    // The folder allows sharing and the member may share.
    Q_PROPERTY(bool canShare READ canShare NOTIFY stateChanged)
    // The folder shown is itself encrypted: new folders in it are too.
    Q_PROPERTY(bool inEncryptedFolder READ inEncryptedFolder NOTIFY stateChanged)
    Q_PROPERTY(bool viewOnly READ viewOnly NOTIFY stateChanged)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY stateChanged)
    Q_PROPERTY(bool showHidden READ showHidden NOTIFY stateChanged)
    Q_PROPERTY(QString sortField READ sortField NOTIFY stateChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool driveGone READ driveGone NOTIFY stateChanged)
    Q_PROPERTY(bool driveSlow READ driveSlow NOTIFY stateChanged)
    Q_PROPERTY(bool accessDenied READ accessDenied NOTIFY stateChanged)
    Q_PROPERTY(bool folderHasMore READ folderHasMore NOTIFY stateChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)

public:
    explicit FilesScreenController(QObject *parent = nullptr);
    ~FilesScreenController() override;

    FileEntryListModel *entries() { return &_entries; }
    int entryCount() const { return _entries.rowCount(); }
    QVariantList crumbs() const;
    QString driveName() const;
    bool atDriveRoot() const;
    QStringList selection() const;
    bool selectionMode() const;
    QVariant detailsEntry() const;
    bool hasClipboard() const;
    bool canWrite() const;
    bool canTrash() const;
    bool canVersion() const;
    bool canShare() const;
    bool inEncryptedFolder() const;
    bool viewOnly() const;
    QString viewMode() const;
    bool showHidden() const;
    QString sortField() const;
    bool sortAscending() const;
    bool isLoading() const;
    QString error() const;
    bool driveGone() const;
    bool driveSlow() const;
    bool accessDenied() const;
    bool folderHasMore() const;
    bool offline() const;

    // --- the drive shown (the route's values); "" stands for none
    Q_INVOKABLE void openDrive(const QString &driveId, const QString &driveName, const QString &nasId,
                               const QString &initialFolderId);
    Q_INVOKABLE void openFolder(const QString &folderId);
    // A folder is entered (an encrypted one once the session is unlocked); a
    // file opens on this computer, or, from another NAS, is saved to it.
    Q_INVOKABLE void openEntry(const QString &id);
    Q_INVOKABLE void openWith(const QString &id);
    // The share dialogs: the links of an entry, a folder shared with a member.
    Q_INVOKABLE void shareLink(const QString &id);
    Q_INVOKABLE void shareWithUser(const QString &id);
    // Saves a file from the NAS it was browsed on into a folder of this
    // computer; the window's host asks where and tells the outcome.
    Q_INVOKABLE void saveToDevice(const QString &id);
    // A picture of the active NAS can become the studio logo.
    Q_INVOKABLE bool canUseAsLogo(const QString &id) const;
    // The outcome goes to `snackBars` (the window's, whose `show` takes the
    // text), which outlives the screen: it is shown even after leaving it.
    Q_INVOKABLE void useAsLogo(const QString &id, QObject *snackBars);
    Q_INVOKABLE bool isFolder(const QString &id) const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // False at the drive root: the screen may be left.
    Q_INVOKABLE bool goUp();

    // --- selection, clipboard and view
    Q_INVOKABLE void selectOnly(const QString &id);
    Q_INVOKABLE void toggleSelected(const QString &id);
    Q_INVOKABLE void enterSelectionMode(const QString &id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void copy(const QStringList &ids);
    Q_INVOKABLE void cut(const QStringList &ids);
    Q_INVOKABLE void paste();
    Q_INVOKABLE void setSort(const QString &field);
    Q_INVOKABLE void toggleViewMode();
    Q_INVOKABLE void toggleShowHidden();

    // --- changes
    Q_INVOKABLE void rename(const QString &id, const QString &name);
    Q_INVOKABLE void createFolder(const QString &name);
    // Unlocks the encryption session (set-up first where it never was) and
    // then asks for the name through `encryptedFolderNameWanted`.
    Q_INVOKABLE void prepareEncryptedFolder();
    Q_INVOKABLE void createEncryptedFolder(const QString &name);
    Q_INVOKABLE void deleteWithUndo(const QStringList &ids);
    // An undo that cannot restore says so through `snackBars`, taken when
    // the delete was offered, even once the screen is gone.
    Q_INVOKABLE void undoDelete(QObject *snackBars);
    Q_INVOKABLE void endDeleteUndo();
    // Local files ({ path, size }) dropped or chosen, uploaded into the folder shown.
    Q_INVOKABLE void uploadLocalFiles(const QVariantList &files);
    // The properties sheet of an entry: { label, value } rows, as of now.
    Q_INVOKABLE QVariantList propertiesOf(const QString &id) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stateChanged();
    void offlineChanged();
    void message(const QString &text);
    void deleted(const QString &text);
    void encryptedFolderNameWanted();

private:
    const FilesState &_state() const;
    void _sync();
    // Tells how a folder creation ended: its sentence, or "Created "<name>"".
    QCoro::Task<> _tellCreation(QCoro::Task<std::optional<QString>> creating, QString name);

    Container *_container = nullptr;
    FilesController *_files = nullptr;
    ActiveRoute *_route = nullptr;
    UploadJobs *_uploads = nullptr;
    FilesSharingHooks *_sharing = nullptr;
    std::unique_ptr<E2eeUnlockFlow> _unlock;
    std::unique_ptr<DeleteUndo> _undo;
    FileEntryListModel _entries;
};

} // namespace kestrova
