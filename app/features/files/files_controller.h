#pragma once

#include "core/api/offline_mutation.h"
#include "features/files/files_state.h"
#include "platform/json/json.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kestrova {

class ActiveRoute;
class Clock;
class Completion;
class DriveBrowseCache;
class E2eeFolderFlows;
class FilesRepository;
class FilesSharingHooks;
class OfflineQueue;
class Timer;
struct DriveBrowse;
template <class T>
class StateNotifier;
struct E2eeSessionState;

// The file browser's brain: owns FilesState, opens drives and folders, pages,
// keeps the listing current, and changes NAS folders optimistically (shown at
// once, sent afterwards, queued for later when the NAS cannot be reached,
// undone when the NAS refuses).
//
// Every load notes `_loadGeneration` before it waits and drops its result when
// a newer opening has raised it; each publish starts from the state current at
// that moment, so changes made meanwhile survive a finishing load.
class FilesController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds realtimeDebounce{400};

    explicit FilesController(Container &container);
    ~FilesController() override;

    const FilesState &state() const { return _state; }

    // --- loading
    // Opens a drive at its root (from the browse cache when it holds it), or
    // at `initialFolderId`. `nasId` none, or the active NAS's id, is the
    // active NAS; another NAS is browsed view only.
    QCoro::Task<> openDrive(std::optional<QString> driveId, QString driveName, std::optional<QString> nasId,
                            std::optional<QString> initialFolderId = std::nullopt);
    QCoro::Task<> openFolder(QString folderId);
    // Reloads the current folder, or retries a failed drive opening at its root.
    QCoro::Task<> refreshFolder();
    QCoro::Task<> loadMoreCurrentFolder();
    // None on success, else the sentence to show; nothing is published on failure.
    QCoro::Task<std::optional<QString>> createEncryptedFolderHere(QString name);

    // --- navigation, selection, clipboard and settings
    bool canGoUp() const;
    QCoro::Task<> goUp();
    void clearSelection();
    void selectOnly(const QString &id);
    void enterSelectionMode(const QString &id);
    void toggleSelected(const QString &id);
    void copyToClipboard(const QStringList &ids);
    // Only where the current folder may be written.
    void cutToClipboard(const QStringList &ids);
    // The chosen field again flips the direction; another sorts ascending.
    void setSort(FileSortField field);
    void toggleShowHidden();
    void toggleViewMode();

    // --- realtime and notices
    // A quiet reload of the current folder 400 ms after the last call.
    void scheduleRealtimeRefresh();
    void markDriveGone(const QString &error);
    const FilesState &clearNotices();

    // Forgets everything of the signed-in user: the state, the browse cache
    // and the delete bookkeeping. For sign-out and identity changes.
    void clear();

    // --- optimistic changes
    // The entries removed (the ids and their loaded descendants); empty when
    // the current folder may not be trashed.
    QList<FileEntry> deleteEntries(const QStringList &ids);
    // Completes once every delete sent so far has reached the NAS or the queue.
    QCoro::Task<> deletesSettled();
    // Undo: puts back the removed entries whose delete never reached the NAS
    // and answers their ids, together with those whose delete the NAS refused.
    QCoro::Task<QStringList> cancelQueuedDelete(QList<FileEntry> removed);
    void forgetRejectedDeletes(const QStringList &ids);
    void rename(const QString &id, const QString &name);
    // None on success, else the sentence to show.
    QCoro::Task<std::optional<QString>> createFolderHere(QString name);
    // Copies or moves the clipboard into the current folder.
    void paste();

signals:
    void changed();

private:
    // A change as the offline queue keeps it; `coveredIds` are the entries a
    // delete removed (its ids with their loaded descendants).
    struct Change {
        MutationType type = MutationType::deleteItems;
        Json payload;
        QStringList coveredIds;
    };

    QCoro::Task<> _openDriveDeep(std::optional<QString> driveId, QString driveName, QString folderId,
                                 quint64 generation, std::optional<QString> nasId);
    QCoro::Task<> _revalidateDrive(std::optional<QString> driveId, quint64 generation, std::optional<QString> nasId);
    QCoro::Task<> _loadFolder(QString folderId, bool resetPaging = false, bool silent = false);
    FilesState _mapLoadFailure(std::exception_ptr failure, bool reload) const;
    // Decorated (on the active NAS) and then hidden while locked.
    QCoro::Task<QList<FileEntry>> _presentListing(bool active, std::optional<FileEntry> parent,
                                                  QList<FileEntry> listing);
    FilesState _openedAt(const DriveBrowse &browse, QList<FileEntry> listing, std::optional<QString> nasId) const;
    QString _cacheNasKey(const std::optional<QString> &nasId) const;
    bool _offline() const;
    void _publish(FilesState next);
    void _fillClipboard(const QStringList &ids, bool cut);
    void _onSessionChanged();

    // Sends `request`; a failure that may pass queues `change`, a refusal
    // undoes it in the state and says so.
    QCoro::Task<> _sendOrQueue(QCoro::Task<> request, Change change);
    void _queueChange(const Change &change);
    void _onRefusedOnline(const Change &change);
    void _forgetRefusedDeletes(const QStringList &ids);
    QCoro::Task<> _settleDelete(std::shared_ptr<Completion> previous, std::shared_ptr<Completion> mine,
                                QCoro::Task<> sending);
    void _onRejected(const std::vector<RejectedMutation> &rejected);
    QStringList _withDescendants(const QStringList &ids) const;
    QString _labelForIds(const QStringList &ids) const;

    Clock &_clock;
    FilesRepository &_repository;
    DriveBrowseCache &_cache;
    ActiveRoute &_route;
    OfflineQueue &_queue;
    E2eeFolderFlows &_e2ee;
    StateNotifier<E2eeSessionState> &_session;
    FilesSharingHooks &_sharing;
    FilesState _state;

    quint64 _loadGeneration = 0;
    bool _loadingMore = false;
    std::unique_ptr<Timer> _realtimeTimer;
    std::shared_ptr<Completion> _deleteChain;
    std::map<QString, QString> _queuedDeletes; // file id -> id of the queued delete covering it
    std::set<QString> _rejectedDeletes;
};

extern const Provider<FilesController> filesControllerProvider;

} // namespace kestrova
