/*
 * Holds the file browser's state as a single FilesState value and replaces it whole through
 * _publish, which emits changed only for a different value. Loads of a drive, folder or page run
 * as coroutines stamped with _loadGeneration. Navigating, a session unlock and clear bump that
 * counter, and after every await a load checks that its generation is still current and the
 * controller alive before publishing. Drive listings go through a browse cache keyed by NAS and
 * drive: a cached listing shows at once and is revalidated in the background when stale. Listings
 * of the active NAS are decorated by the encryption flows; every listing is filtered by the
 * session.
 */
#include "features/files/files_controller.h"

#include "core/api/active_route.h"
#include "core/api/api_exception.h"
#include "core/api/offline_queue.h"
#include "core/e2ee/e2ee_folder_flows.h"
#include "core/e2ee/e2ee_session_state.h"
#include "core/e2ee/locked_names.h"
#include "core/files/drive_browse_cache.h"
#include "core/files/files_providers.h"
#include "features/files/files_failure_texts.h"
#include "features/files/files_sharing_hooks.h"
#include "platform/async/completion.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/time/clock.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString filesComponent = QStringLiteral("files");

// The NAS's error code of a refusal; none for any other failure.
std::optional<QString> loadRefusalCode(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &refusal) {
        return refusal.code();
    } catch (...) {
        return std::nullopt;
    }
}

bool loadStillCurrent(const QPointer<FilesController> &self, quint64 generation, const quint64 &current)
{
    // self is tested first, so current is read only while the controller exists.
    return self && generation == current;
}

} // namespace

const Provider<FilesController> filesControllerProvider{
    "filesController", [](Container &c) { return std::make_unique<FilesController>(c); }};

FilesController::FilesController(Container &container)
    : _clock(container.read(clockProvider)),
      _repository(container.read(filesRepositoryProvider)),
      _cache(container.read(driveBrowseCacheProvider)),
      _route(container.read(activeRouteProvider)),
      _queue(container.read(offlineQueueProvider)),
      _e2ee(container.read(e2eeFolderFlowsProvider)),
      _session(container.read(e2eeSessionProvider)),
      _sharing(container.read(filesSharingHooksProvider)),
      _realtimeTimer(_clock.createTimer()),
      _deleteChain(std::make_shared<Completion>())
{
    _deleteChain->complete();
    _realtimeTimer->setSingleShot(true);
    // When the debounce fires, the current folder reloads silently without resetting paging: no
    // loading state, no error shown, and pages scrolled to are kept.
    connect(_realtimeTimer.get(), &Timer::timeout, this, [this] {
        detach(_loadFolder(_state.currentFolderId, false, true), this, filesComponent);
    });
    connect(&_session, &StateNotifierBase::changed, this, &FilesController::_onSessionChanged);
    // The listener refers to this controller, so the destructor clears it before the controller
    // goes away.
    _queue.setRejectionListener([this](const std::vector<RejectedMutation> &rejected) { _onRejected(rejected); });
}

FilesController::~FilesController()
{
    _queue.setRejectionListener({});
}

void FilesController::_publish(FilesState next)
{
    // Equal states publish nothing. For example, clearSelection with nothing selected and
    // selection mode off emits no changed signal.
    if (next == _state)
        return;
    _state = std::move(next);
    emit changed();
}

QString FilesController::_cacheNasKey(const std::optional<QString> &nasId) const
{
    // Another NAS is keyed by its own id. The active NAS is keyed by the route's active id, or by
    // an empty key when none is active.
    return nasId ? *nasId : _route.activeNasId().value_or(QString());
}

bool FilesController::_offline() const
{
    return _route.state().transport == ConnTransport::offline;
}

QCoro::Task<QList<FileEntry>> FilesController::_presentListing(bool active, std::optional<FileEntry> parent,
                                                               QList<FileEntry> listing)
{
    // Keys are the active NAS's: another NAS's names are never unsealed here.
    QPointer self(this);
    if (active)
        listing = co_await _e2ee.decorateE2EEEntries(std::move(parent), std::move(listing));
    // When the controller died during decoration, the listing is returned unfiltered; every caller
    // then drops it through loadStillCurrent.
    if (!self)
        co_return listing;
    // Every listing passes the session filter, whether or not it was decorated.
    co_return hideIfLocked(_session.value(), std::move(listing));
}

FilesState FilesController::_openedAt(const DriveBrowse &browse, QList<FileEntry> listing,
                                      std::optional<QString> nasId) const
{
    FilesState next = _state;
    next.entries = std::move(listing);
    next.currentFolderId = browse.root.id;
    next.driveRootId = browse.root.id;
    // Another NAS's listing is read-only here: every capability is denied, whatever the root
    // allows.
    next.folderCapabilities = nasId ? FileCapabilities::denyAll : browse.root.capabilities;
    next.folderHasMore = browse.hasMore;
    next.browseNasId = std::move(nasId);
    return next;
}

QCoro::Task<> FilesController::openDrive(std::optional<QString> driveId, QString driveName,
                                         std::optional<QString> nasId, std::optional<QString> initialFolderId)
{
    // Naming the active NAS explicitly counts as browsing it, so it gets decoration, its own cache
    // key and the root's capabilities.
    if (nasId && nasId == _route.activeNasId())
        nasId.reset();
    // A new generation makes any load still running, including a revalidation of an earlier drive,
    // drop its result.
    const quint64 generation = ++_loadGeneration;
    if (initialFolderId) {
        co_await _openDriveDeep(std::move(driveId), std::move(driveName), *initialFolderId, generation,
                                std::move(nasId));
        co_return;
    }
    const bool active = !nasId;
    const QString cacheNas = _cacheNasKey(nasId);
    QPointer self(this);
    std::exception_ptr failure;
    // On a cache hit the listing shows without a loading state. A stale entry is revalidated in
    // the background under this same generation, so opening something else before it answers
    // discards it.
    if (const std::optional<CachedBrowse> cached = _cache.read(cacheNas, driveId)) {
        try {
            QList<FileEntry> listing = co_await _presentListing(active, std::nullopt, cached->browse.files);
            if (!loadStillCurrent(self, generation, _loadGeneration))
                co_return;
            FilesState fresh = FilesState::freshDrive(driveId, driveName);
            fresh.entries = std::move(listing);
            fresh.currentFolderId = cached->browse.root.id;
            fresh.driveRootId = cached->browse.root.id;
            fresh.folderCapabilities = active ? cached->browse.root.capabilities : FileCapabilities::denyAll;
            fresh.folderHasMore = cached->browse.hasMore;
            fresh.browseNasId = nasId;
            _publish(std::move(fresh));
            if (cached->isStale(_clock.now()))
                detach(_revalidateDrive(driveId, generation, nasId), this, filesComponent);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        FilesState fresh = FilesState::freshDrive(driveId, driveName);
        fresh.isLoading = true;
        // Until the root's capabilities are known, the active NAS's folder allows everything and
        // another NAS's folder denies everything.
        fresh.folderCapabilities = active ? FileCapabilities::allowAll : FileCapabilities::denyAll;
        fresh.browseNasId = nasId;
        _publish(std::move(fresh));
        try {
            DriveBrowse browse = co_await _repository.browse(driveId, nasId);
            if (!loadStillCurrent(self, generation, _loadGeneration))
                co_return;
            // The raw listing is cached before decoration, so a later cache hit decorates it again
            // under the session of that moment.
            _cache.write(cacheNas, driveId, browse);
            QList<FileEntry> listing = co_await _presentListing(active, std::nullopt, browse.files);
            if (!loadStillCurrent(self, generation, _loadGeneration))
                co_return;
            FilesState next = _openedAt(browse, std::move(listing), nasId);
            next.isLoading = false;
            next.error.reset();
            next.driveGone = next.driveSlow = next.accessDenied = false;
            next.folderPage = 0;
            next.isLoadingMore = false;
            _publish(std::move(next));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Both a failed presentation of the cached listing and a failed browse end here. A superseded
    // load shows no error.
    if (loadStillCurrent(self, generation, _loadGeneration))
        _publish(_mapLoadFailure(failure, false));
}

QCoro::Task<> FilesController::_revalidateDrive(std::optional<QString> driveId, quint64 generation,
                                                std::optional<QString> nasId)
{
    QPointer self(this);
    try {
        DriveBrowse browse = co_await _repository.browse(driveId, nasId);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        _cache.write(_cacheNasKey(nasId), driveId, browse);
        // A user who has loaded further pages keeps them; only the cache takes the new first page.
        if (_state.pagedPast())
            co_return; // the cache is fresh; the pages on screen stay
        QList<FileEntry> listing = co_await _presentListing(!nasId, std::nullopt, browse.files);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        _publish(_openedAt(browse, std::move(listing), nasId));
    } catch (...) {
        // The cached listing stays on screen; background work shows no error.
        ignoreFailure(filesComponent, QStringLiteral("revalidating a cached drive listing"));
    }
}

QCoro::Task<> FilesController::_openDriveDeep(std::optional<QString> driveId, QString driveName, QString folderId,
                                              quint64 generation, std::optional<QString> nasId)
{
    const bool active = !nasId;
    FilesState fresh = FilesState::freshDrive(driveId, driveName);
    fresh.isLoading = true;
    fresh.folderCapabilities = active ? FileCapabilities::allowAll : FileCapabilities::denyAll;
    fresh.browseNasId = nasId;
    _publish(std::move(fresh));
    QPointer self(this);
    std::exception_ptr failure;
    try {
        // Requests run in order. The root supplies driveRootId and the default capabilities, and
        // the page supplies the listing. For a folder below the root, the folder's own entry
        // supplies its capabilities and the parent used to decorate its children.
        const FileEntry root = co_await _repository.root(driveId, nasId);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        const FileListPage page = co_await _repository.list(folderId, 0, nasId);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        FileCapabilities capabilities = root.capabilities;
        std::optional<FileEntry> parent;
        if (folderId != root.id) {
            parent = co_await _repository.get(folderId, nasId);
            if (!loadStillCurrent(self, generation, _loadGeneration))
                co_return;
            capabilities = parent->capabilities;
        }
        QList<FileEntry> listing = co_await _presentListing(active, parent, page.files);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        FilesState next = _state;
        next.entries = std::move(listing);
        next.currentFolderId = folderId;
        next.driveRootId = root.id;
        next.folderCapabilities = active ? capabilities : FileCapabilities::denyAll;
        next.isLoading = false;
        next.error.reset();
        next.driveGone = next.driveSlow = next.accessDenied = false;
        next.folderPage = 0;
        next.folderHasMore = page.hasMore;
        next.isLoadingMore = false;
        next.browseNasId = nasId;
        _publish(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadStillCurrent(self, generation, _loadGeneration))
        _publish(_mapLoadFailure(failure, false));
}

QCoro::Task<> FilesController::openFolder(QString folderId)
{
    // Capabilities come from the folder's entry when it is among the loaded entries; a folder not
    // found there, such as the drive root, gets allowAll. The generation is bumped before
    // publishing, so earlier loads drop their results.
    const FileEntry *folder = _state.entryById(folderId);
    const FileCapabilities capabilities = folder ? folder->capabilities : FileCapabilities::allowAll;
    ++_loadGeneration;
    FilesState next = _state;
    next.currentFolderId = folderId;
    next.folderCapabilities = _state.browseNasId ? FileCapabilities::denyAll : capabilities;
    _publish(std::move(next));
    co_await _loadFolder(std::move(folderId));
}

QCoro::Task<> FilesController::_loadFolder(QString folderId, bool resetPaging, bool silent)
{
    // A silent reload with no drive open has nothing to reload.
    if (silent && !_state.driveRootId)
        co_return;
    if (silent && !resetPaging && _state.pagedPast())
        co_return; // a quiet reload never throws away pages scrolled to
    // The current generation is taken without bumping it; callers that navigate bump it first. A
    // silent reload therefore loses to any navigation that follows it.
    const quint64 generation = _loadGeneration;
    if (!silent) {
        FilesState loading = _state;
        loading.isLoading = true;
        loading.error.reset();
        loading.driveGone = loading.driveSlow = loading.accessDenied = false;
        _publish(std::move(loading));
    }
    const std::optional<QString> nasId = _state.browseNasId;
    QPointer self(this);
    std::exception_ptr failure;
    try {
        const FileListPage page = co_await _repository.list(folderId, 0, nasId);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        // Checked again after the request, since the user may have loaded more pages while it ran.
        if (silent && !resetPaging && _state.pagedPast())
            co_return;
        // Only a listing of the drive root refreshes the cache, and only when an entry exists. The
        // cached root is kept and only the files and hasMore are replaced.
        if (folderId == _state.driveRootId) {
            const QString cacheNas = _cacheNasKey(nasId);
            if (const auto cached = _cache.read(cacheNas, _state.driveId))
                _cache.write(cacheNas, _state.driveId, DriveBrowse{cached->browse.root, page.files, page.hasMore});
        }
        std::optional<FileEntry> parent;
        if (const FileEntry *own = _state.entryById(folderId))
            parent = *own;
        QList<FileEntry> listing = co_await _presentListing(!nasId, std::move(parent), page.files);
        if (!loadStillCurrent(self, generation, _loadGeneration))
            co_return;
        // The folder's children are replaced: those the NAS no longer lists,
        // and further pages loaded earlier, go.
        QSet<QString> listed;
        for (const FileEntry &entry : listing)
            listed.insert(entry.id);
        // Entries outside this folder stay unless their id appears in the new listing. If the
        // state holds children a, b, c of this folder and the NAS now lists a and d, then a, b and
        // c are dropped and a and d appended.
        FilesState next = _state;
        next.entries.clear();
        for (const FileEntry &entry : _state.entries)
            if (entry.parentId != folderId && !listed.contains(entry.id))
                next.entries.append(entry);
        next.entries.append(listing);
        next.isLoading = false;
        next.error.reset();
        next.driveGone = next.driveSlow = next.accessDenied = false;
        next.folderPage = 0;
        next.folderHasMore = page.hasMore;
        next.isLoadingMore = false;
        _publish(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Silent reloads never show an error; the listing on screen stays.
    if (!loadStillCurrent(self, generation, _loadGeneration) || silent)
        co_return;
    _publish(_mapLoadFailure(failure, true));
}

QCoro::Task<> FilesController::refreshFolder()
{
    // A refresh is ignored while a load runs. With no drive root known, only a failed open is
    // retried, by reopening the drive; otherwise nothing happens.
    if (_state.isLoading)
        co_return;
    if (_state.driveRootId)
        co_await _loadFolder(_state.currentFolderId);
    else if (_state.error)
        co_await openDrive(_state.driveId, _state.driveName, _state.browseNasId);
}

QCoro::Task<> FilesController::loadMoreCurrentFolder()
{
    // _loadingMore is set before anything else, so a second scroll event arriving during this
    // request returns here, even when the published state has not changed.
    if (!_state.folderHasMore || _loadingMore || _state.isLoading)
        co_return;
    _loadingMore = true;
    const quint64 generation = _loadGeneration;
    const QString folderId = _state.currentFolderId;
    // The first listing is page 0, so after two extra loads folderPage is 2 and the next request
    // asks for page 3.
    const int nextPage = _state.folderPage + 1;
    const std::optional<QString> nasId = _state.browseNasId;
    FilesState loading = _state;
    loading.isLoadingMore = true;
    _publish(std::move(loading));
    QPointer self(this);
    // Also compares folder ids, so a page of a folder the user has left is dropped.
    const auto overtaken = [&] {
        return !loadStillCurrent(self, generation, _loadGeneration) || _state.currentFolderId != folderId;
    };
    try {
        const FileListPage page = co_await _repository.list(folderId, nextPage, nasId);
        if (!overtaken()) {
            std::optional<FileEntry> parent;
            if (const FileEntry *own = _state.entryById(folderId))
                parent = *own;
            QList<FileEntry> listing = co_await _presentListing(!nasId, std::move(parent), page.files);
            if (!overtaken()) {
                // A shifted listing may repeat entries: they keep their first place.
                FilesState next = _state;
                // Ids already shown are skipped. With a, b, c shown and a page of c, d, only d is
                // appended.
                QSet<QString> present;
                for (const FileEntry &entry : next.entries)
                    present.insert(entry.id);
                for (const FileEntry &entry : listing)
                    if (!present.contains(entry.id)) {
                        present.insert(entry.id);
                        next.entries.append(entry);
                    }
                next.folderPage = nextPage;
                next.folderHasMore = page.hasMore;
                next.isLoadingMore = false;
                _publish(std::move(next));
            }
        }
    } catch (...) {
        // The next scroll asks for the same page again.
        if (loadStillCurrent(self, generation, _loadGeneration)) {
            FilesState next = _state;
            next.isLoadingMore = false;
            _publish(std::move(next));
        }
    }
    // Reset only while the controller exists; on success and failure alike it lets the next scroll
    // request a page.
    if (self)
        _loadingMore = false;
}

FilesState FilesController::_mapLoadFailure(std::exception_ptr failure, bool reload) const
{
    FilesState next = _state;
    next.isLoading = false;
    next.driveGone = next.driveSlow = next.accessDenied = false;
    // A failure without a NAS code maps to an empty string and falls through to the connection
    // text; reload only chooses between the refresh and load wording.
    const QString code = loadRefusalCode(failure).value_or(QString());
    if (code == QLatin1String("GONE_DRIVE")) {
        next.driveGone = true;
        next.error = QStringLiteral("This drive is no longer connected.");
    } else if (code == QLatin1String("UNAVAILABLE_DRIVE_SLOW")) {
        next.driveSlow = true;
        next.error = QStringLiteral("This drive is taking long to respond.");
    } else if (code == QLatin1String("PERMISSION_DRIVE_READONLY")) {
        next.accessDenied = true;
        next.error = filesTexts::readOnlyFolder;
    } else if (code == QLatin1String("PERMISSION_DENIED") || code == QLatin1String("PERMISSION_OS_DENIED")) {
        next.accessDenied = true;
        next.error = filesTexts::noPermission;
    } else {
        next.error = reload ? QStringLiteral("Could not refresh files. Check your connection and try again.")
                            : QStringLiteral("Could not load files. Check your connection and try again.");
    }
    return next;
}

QCoro::Task<std::optional<QString>> FilesController::createEncryptedFolderHere(QString name)
{
    FileEntry parent;
    // The folder's own entry is used when it is loaded. Otherwise a bare folder entry is built
    // from the current id, with the present time as its update time.
    if (const FileEntry *own = _state.entryById(_state.currentFolderId)) {
        parent = *own;
    } else {
        // The drive root is never among the entries.
        parent.id = _state.currentFolderId;
        parent.type = EntryType::folder;
        parent.updatedAt = _clock.now();
    }
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await _e2ee.createEncryptedFolder(std::move(parent), std::move(name));
        // Refreshes only while the controller exists; success is reported either way.
        if (self)
            co_await refreshFolder();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure of the create is answered as a message text rather than thrown.
    co_return e2eeCreateErrorMessage(failure);
}

void FilesController::clearSelection()
{
    FilesState next = _state;
    next.selection.clear();
    next.selectionMode = false;
    _publish(std::move(next));
}

bool FilesController::canGoUp() const
{
    // Falls back to FilesState::rootId when no drive root is known.
    return _state.currentFolderId != _state.driveRootId.value_or(FilesState::rootId);
}

QCoro::Task<> FilesController::goUp()
{
    QString parent = _state.driveRootId.value_or(FilesState::rootId);
    // The parent comes from the current folder's entry when it is loaded and names one. Otherwise
    // the drive root is opened.
    if (const FileEntry *current = _state.entryById(_state.currentFolderId); current && !current->parentId.isEmpty())
        parent = current->parentId;
    co_await openFolder(parent);
}

void FilesController::selectOnly(const QString &id)
{
    FilesState next = _state;
    next.selection = {id};
    next.selectionMode = true;
    _publish(std::move(next));
}

void FilesController::enterSelectionMode(const QString &id)
{
    selectOnly(id);
}

void FilesController::toggleSelected(const QString &id)
{
    FilesState next = _state;
    // Removing an id that is present unselects it; otherwise it is added. Selection mode lasts
    // only while something stays selected.
    if (!next.selection.removeOne(id))
        next.selection.append(id);
    next.selectionMode = !next.selection.isEmpty();
    _publish(std::move(next));
}

void FilesController::_fillClipboard(const QStringList &ids, bool cut)
{
    FilesState next = _state;
    next.clipboard = ids;
    // Duplicates are removed, and filling the clipboard ends any selection.
    next.clipboard.removeDuplicates();
    next.clipboardIsCut = cut;
    next.selection.clear();
    next.selectionMode = false;
    _publish(std::move(next));
}

void FilesController::copyToClipboard(const QStringList &ids)
{
    _fillClipboard(ids, false);
}

void FilesController::cutToClipboard(const QStringList &ids)
{
    // Cutting is ignored in a folder without write access; copying is always allowed.
    if (_state.folderCapabilities.canWrite)
        _fillClipboard(ids, true);
}

void FilesController::setSort(FileSortField field)
{
    FilesState next = _state;
    // Choosing the current field flips the direction. Name ascending chosen again becomes name
    // descending, while choosing another field starts ascending.
    if (next.sortField == field) {
        next.sortAscending = !next.sortAscending;
    } else {
        next.sortField = field;
        next.sortAscending = true;
    }
    _publish(std::move(next));
}

void FilesController::toggleShowHidden()
{
    FilesState next = _state;
    next.showHidden = !next.showHidden;
    _publish(std::move(next));
}

void FilesController::toggleViewMode()
{
    FilesState next = _state;
    next.viewMode = next.viewMode == FileViewMode::list ? FileViewMode::grid : FileViewMode::list;
    _publish(std::move(next));
}

void FilesController::scheduleRealtimeRefresh()
{
    // Nothing is scheduled with no drive open or while a load runs. Restarting the timer collapses
    // a burst of events into one reload, realtimeDebounce after the last.
    if (!_state.driveRootId || _state.isLoading)
        return;
    _realtimeTimer->stop();
    _realtimeTimer->start(realtimeDebounce);
}

void FilesController::markDriveGone(const QString &error)
{
    FilesState next = _state;
    next.driveGone = true;
    next.driveSlow = false;
    next.isLoading = false;
    next.error = error;
    _publish(std::move(next));
}

const FilesState &FilesController::clearNotices()
{
    FilesState next = _state;
    next.notices.clear();
    _publish(std::move(next));
    // The reference is to the controller's own state and stays valid only until the next publish.
    return _state;
}

void FilesController::_onSessionChanged()
{
    if (!_state.driveRootId)
        return;
    // On unlock, the folder reloads silently under a new generation with paging reset, so the
    // hidden names are fetched again. This is skipped while a load is running. On lock, the loaded
    // entries are only filtered, without a request.
    if (_session.value().unlocked) {
        if (_state.isLoading)
            return;
        ++_loadGeneration;
        detach(_loadFolder(_state.currentFolderId, true, true), this, filesComponent);
        return;
    }
    FilesState next = _state;
    next.entries = hideIfLocked(_session.value(), std::move(next.entries));
    _publish(std::move(next));
}

void FilesController::clear()
{
    ++_loadGeneration; // whatever is still loading belongs to the previous user
    _realtimeTimer->stop();
    // Tracking of queued and rejected deletes, the whole browse cache and the state all start
    // empty for the next user.
    _queuedDeletes.clear();
    _rejectedDeletes.clear();
    _cache.clear();
    _publish(FilesState{});
}

} // namespace kestrova
