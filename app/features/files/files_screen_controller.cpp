/*
 * Binds the QML files screen to the shared FilesController. Once the component completes, it
 * fetches the controller, route, uploads, sharing hooks and encryption pieces from the enclosing
 * container. From then on, each controller change is mirrored into the entry list model, followed
 * by one stateChanged that re-reads every property. Getters read the current FilesState, or an
 * empty default before a container is found, so QML can call them at any time. Actions forward to
 * the controller, and the slow ones run as detached coroutines that check a QPointer after waiting
 * or report to the window's snack bars.
 */
#include "features/files/files_screen_controller.h"

#include "core/api/active_route.h"
#include "core/e2ee/e2ee_error_message.h"
#include "core/e2ee/e2ee_repository.h"
#include "core/e2ee/e2ee_session_state.h"
#include "core/files/files_providers.h"
#include "core/utils/byte_format.h"
#include "core/utils/date_format.h"
#include "features/files/delete_undo.h"
#include "features/files/e2ee_unlock_flow.h"
#include "features/files/e2ee_unlock_prompts.h"
#include "features/files/file_open_dispatcher.h"
#include "features/files/files_controller.h"
#include "features/files/files_sharing_hooks.h"
#include "features/files/upload_jobs.h"
#include "features/settings/use_as_studio_logo.h"
#include "platform/async/detach.h"
#include "platform/qml/qml_container.h"

#include <QFileInfo>
#include <QPointer>

namespace kestrova {
namespace {

// The one tag passed to every detach call made by this screen.
const QString screenComponent = QStringLiteral("files");

// Returned by _state() while no controller is known, so getters see the defaults (no entries, the
// "root" folder, list view) instead of dereferencing a null pointer.
const FilesState &noFilesState()
{
    static const FilesState empty;
    return empty;
}

// Shows a message on the window's snack bars, which outlive the screen.
void showOn(const QPointer<QObject> &snackBars, const QString &text)
{
    // A null QPointer means the window's snack bars are gone, and the text is dropped. Otherwise
    // the QML object must have a `show` taking one var argument.
    if (snackBars)
        QMetaObject::invokeMethod(snackBars, "show", Q_ARG(QVariant, text));
}

// QML passes "" for "none"; this turns that into nullopt for the controller's optional arguments.
std::optional<QString> noneIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Serves both the sortField property and the parsing in setSort, so the names must stay in step.
// An enum value not matched by the switch also reads as "name".
const char *sortFieldName(FileSortField field)
{
    switch (field) {
    case FileSortField::date:
        return "date";
    case FileSortField::size:
        return "size";
    case FileSortField::type:
        return "type";
    case FileSortField::name:
        break;
    }
    return "name";
}

} // namespace

FilesScreenController::FilesScreenController(QObject *parent) : QObject(parent) {}

FilesScreenController::~FilesScreenController() = default;

// Runs after QML has set up the object. Without an enclosing container every pointer stays null,
// and each action and getter below becomes a no-op or returns a default.
void FilesScreenController::componentComplete()
{
    _container = findContainer(this);
    if (!_container)
        return;
    _files = &_container->read(filesControllerProvider);
    _route = &_container->read(activeRouteProvider);
    _uploads = &_container->read(uploadJobsProvider);
    _sharing = &_container->read(filesSharingHooksProvider);
    // The unlock flow and the undo helper are owned by this screen, while the container's services
    // are held as raw pointers. _unlock must exist before _undo is built from it.
    _unlock = std::make_unique<E2eeUnlockFlow>(_container->read(e2eeUnlockPromptsProvider),
                                               _container->read(e2eeRepositoryProvider),
                                               _container->read(e2eeSessionProvider));
    _undo = std::make_unique<DeleteUndo>(*_files, *_sharing, *_unlock);
    connect(_files, &FilesController::changed, this, &FilesScreenController::_sync);
    connect(_route, &ActiveRoute::stateChanged, this, &FilesScreenController::offlineChanged);
    // Syncs once now, so the list and properties show the state the controller already holds
    // before its first change signal.
    _sync();
}

void FilesScreenController::_sync()
{
    const FilesState &state = _files->state();
    // The model gets the sorted, filtered children together with the selection. Then one
    // stateChanged refreshes every property that is bound to it.
    _entries.setRows(state.visibleEntries(), state.selection);
    emit stateChanged();
}

const FilesState &FilesScreenController::_state() const
{
    return _files ? _files->state() : noFilesState();
}

QVariantList FilesScreenController::crumbs() const
{
    QVariantList crumbs;
    // Each crumb becomes { id, label, locked } for the breadcrumb bar, starting with the drive
    // root.
    for (const Crumb &crumb : _state().breadcrumb())
        crumbs.append(QVariantMap{{QStringLiteral("id"), crumb.id},
                                  {QStringLiteral("label"), crumb.name},
                                  {QStringLiteral("locked"), crumb.locked}});
    return crumbs;
}

QString FilesScreenController::driveName() const { return _state().driveName; }
bool FilesScreenController::atDriveRoot() const
{
    const FilesState &state = _state();
    // False while the drive root id is unknown, even when the current folder is the "root"
    // placeholder.
    return state.driveRootId && state.currentFolderId == *state.driveRootId;
}
QStringList FilesScreenController::selection() const { return _state().selection; }
bool FilesScreenController::selectionMode() const { return _state().selectionMode; }
QVariant FilesScreenController::detailsEntry() const
{
    const FilesState &state = _state();
    // No selection, or more than one selected entry, gives an empty QVariant, as does a selected
    // id that is missing from the cache.
    if (state.selection.size() != 1)
        return {};
    const FileEntry *entry = state.entryById(state.selection.first());
    return entry ? QVariant::fromValue(*entry) : QVariant();
}
bool FilesScreenController::hasClipboard() const { return !_state().clipboard.isEmpty(); }
bool FilesScreenController::canWrite() const { return _state().folderCapabilities.canWrite; }
bool FilesScreenController::canTrash() const { return _state().folderCapabilities.canTrash; }
bool FilesScreenController::canVersion() const { return _state().folderCapabilities.canVersion; }
bool FilesScreenController::canShare() const
{
    return _sharing && _state().folderCapabilities.canShare && _sharing->mayShare();
}
bool FilesScreenController::inEncryptedFolder() const
{
    // False whenever the current folder itself is not in the entry cache.
    const FileEntry *folder = _state().entryById(_state().currentFolderId);
    return folder && folder->encrypted();
}
// Set only while another NAS of the account is being browsed.
bool FilesScreenController::viewOnly() const { return _state().browseNasId.has_value(); }
QString FilesScreenController::viewMode() const
{
    return _state().viewMode == FileViewMode::grid ? QStringLiteral("grid") : QStringLiteral("list");
}
bool FilesScreenController::showHidden() const { return _state().showHidden; }
QString FilesScreenController::sortField() const { return QLatin1String(sortFieldName(_state().sortField)); }
bool FilesScreenController::sortAscending() const { return _state().sortAscending; }
bool FilesScreenController::isLoading() const { return _state().isLoading; }
QString FilesScreenController::error() const { return _state().error.value_or(QString()); }
bool FilesScreenController::driveGone() const { return _state().driveGone; }
bool FilesScreenController::driveSlow() const { return _state().driveSlow; }
bool FilesScreenController::accessDenied() const { return _state().accessDenied; }
bool FilesScreenController::folderHasMore() const { return _state().folderHasMore; }
QVariantList FilesScreenController::propertiesOf(const QString &id) const
{
    const FileEntry *entry = _state().entryById(id);
    if (!entry)
        return {};
    const auto row = [](const char *label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), QLatin1String(label)}, {QStringLiteral("value"), value}};
    };
    // Folders get Name, Path and Modified only. Files add Size and Type, with "unknown" for an
    // empty MIME type, so a file at /Docs/a.pdf yields five rows.
    QVariantList rows{row("Name", entry->name), row("Path", _state().pathOf(id))};
    if (!entry->isFolder()) {
        rows << row("Size", formatBytes(entry->sizeBytes));
        rows << row("Type", entry->mimeType.isEmpty() ? QStringLiteral("unknown") : entry->mimeType);
    }
    rows << row("Modified", formatShortDate(entry->updatedAt));
    return rows;
}

bool FilesScreenController::offline() const
{
    // Before componentComplete there is no route, and the screen reads as online.
    return _route && _route->state().transport == ConnTransport::offline;
}

void FilesScreenController::openDrive(const QString &driveId, const QString &driveName, const QString &nasId,
                                      const QString &initialFolderId)
{
    // For example, openDrive("", "Home", "", "") passes nullopt for the drive, NAS and folder,
    // which is the NAS's default drive.
    if (_files)
        detach(_files->openDrive(noneIfEmpty(driveId), driveName, noneIfEmpty(nasId), noneIfEmpty(initialFolderId)),
               this, screenComponent);
}

void FilesScreenController::openFolder(const QString &folderId)
{
    if (_files)
        detach(_files->openFolder(folderId), this, screenComponent);
}

bool FilesScreenController::isFolder(const QString &id) const
{
    const FileEntry *entry = _files ? _files->state().entryById(id) : nullptr;
    return entry && entry->isFolder();
}

void FilesScreenController::openEntry(const QString &id)
{
    const FileEntry *found = _files ? _files->state().entryById(id) : nullptr;
    if (!found)
        return;
    // Copied because the pointer points into a state the controller may replace while the
    // dispatcher or the unlock is still running.
    const FileEntry entry = *found;
    if (!entry.isFolder()) {
        detach(_container->read(fileOpenDispatcherProvider).open(this, entry), this, screenComponent);
        return;
    }
    // Another NAS's encrypted folders list their sealed names without keys.
    if (!entry.encrypted() || _files->state().browseNasId) {
        openFolder(entry.id);
        return;
    }
    // A captureless lambda takes everything as parameters, so the coroutine frame holds them
    // instead of a captured this. The QPointer is checked after the wait because the screen can be
    // destroyed while the unlock prompt is open.
    auto open = [](QPointer<FilesScreenController> self, E2eeUnlockFlow &unlock, QString folderId) -> QCoro::Task<> {
        auto unlocking = unlock.unlockToOpen(self.data());
        const bool unlocked = co_await std::move(unlocking);
        if (self && unlocked)
            self->openFolder(folderId);
    };
    detach(open(this, *_unlock, entry.id), this, screenComponent);
}

void FilesScreenController::openWith(const QString &id)
{
    const FileEntry *entry = _files ? _files->state().entryById(id) : nullptr;
    if (entry)
        detach(_container->read(fileOpenDispatcherProvider).openWith(this, *entry), this, screenComponent);
}

void FilesScreenController::shareLink(const QString &id)
{
    const FileEntry *entry = _files ? _files->state().entryById(id) : nullptr;
    // canShare is checked again here, so a call made while sharing is not allowed does nothing.
    if (entry && canShare())
        _sharing->showShareDialog(this, entry->id, entry->name, entry->isFolder());
}

void FilesScreenController::shareWithUser(const QString &id)
{
    const FileEntry *entry = _files ? _files->state().entryById(id) : nullptr;
    // Only folders can be shared with a member.
    if (entry && entry->isFolder() && canShare())
        _sharing->showShareWithUserDialog(this, entry->id, entry->name);
}

void FilesScreenController::saveToDevice(const QString &id)
{
    const FileEntry *entry = _files ? _files->state().entryById(id) : nullptr;
    // From the NAS the entry was browsed on, never the active one by default.
    if (entry)
        detach(_container->read(saveToDeviceProvider)(this, *entry, _files->state().browseNasId), this,
               screenComponent);
}

bool FilesScreenController::canUseAsLogo(const QString &id) const
{
    const FileEntry *entry = _state().entryById(id);
    return entry && !entry->isFolder() && entry->mimeType.startsWith(QLatin1String("image/"))
        && !_state().browseNasId;
}

void FilesScreenController::useAsLogo(const QString &id, QObject *snackBars)
{
    if (!canUseAsLogo(id))
        return;
    const FileEntry *entry = _state().entryById(id);
    // Touches nothing of the screen once it waits.
    auto use = [](Container &container, QString fileId, QString name, QPointer<QObject> snackBars) -> QCoro::Task<> {
        auto saving = useAsStudioLogo(container, std::move(fileId), std::move(name));
        const std::optional<QString> failure = co_await std::move(saving);
        // nullopt means the logo was saved.
        showOn(snackBars, failure.value_or(QStringLiteral("Studio logo updated.")));
    };
    // entry is non-null here because canUseAsLogo already found it.
    detach(use(*_container, entry->id, entry->name, snackBars), nullptr, screenComponent);
}

void FilesScreenController::refresh()
{
    if (_files)
        detach(_files->refreshFolder(), this, screenComponent);
}

void FilesScreenController::loadMore()
{
    if (_files)
        detach(_files->loadMoreCurrentFolder(), this, screenComponent);
}

bool FilesScreenController::goUp()
{
    // False at the drive root, without starting anything, so QML may leave the screen instead.
    if (!_files || !_files->canGoUp())
        return false;
    detach(_files->goUp(), this, screenComponent);
    return true;
}

void FilesScreenController::selectOnly(const QString &id)
{
    if (_files)
        _files->selectOnly(id);
}

void FilesScreenController::toggleSelected(const QString &id)
{
    if (_files)
        _files->toggleSelected(id);
}

void FilesScreenController::enterSelectionMode(const QString &id)
{
    if (_files)
        _files->enterSelectionMode(id);
}

void FilesScreenController::clearSelection()
{
    if (_files)
        _files->clearSelection();
}

void FilesScreenController::copy(const QStringList &ids)
{
    if (_files)
        _files->copyToClipboard(ids);
}

void FilesScreenController::cut(const QStringList &ids)
{
    if (_files)
        _files->cutToClipboard(ids);
}

void FilesScreenController::paste()
{
    if (_files)
        _files->paste();
}

void FilesScreenController::setSort(const QString &field)
{
    if (!_files)
        return;
    // Matches against the same names that sortField reports. At most one candidate matches, and an
    // unknown name changes nothing.
    for (FileSortField candidate : {FileSortField::name, FileSortField::date, FileSortField::size, FileSortField::type})
        if (field == QLatin1String(sortFieldName(candidate)))
            _files->setSort(candidate);
}

void FilesScreenController::toggleViewMode()
{
    if (_files)
        _files->toggleViewMode();
}

void FilesScreenController::toggleShowHidden()
{
    if (_files)
        _files->toggleShowHidden();
}

void FilesScreenController::rename(const QString &id, const QString &name)
{
    // Whitespace-only names are ignored, and the rest are trimmed before the controller sees them.
    const QString trimmed = name.trimmed();
    if (_files && !trimmed.isEmpty())
        _files->rename(id, trimmed);
}

void FilesScreenController::createFolder(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (_files && !trimmed.isEmpty())
        detach(_tellCreation(_files->createFolderHere(trimmed), trimmed), this, screenComponent);
}

QCoro::Task<> FilesScreenController::_tellCreation(QCoro::Task<std::optional<QString>> creating, QString name)
{
    // The pointer is taken before the wait; a screen deleted in the meantime drops the outcome.
    // With no failure and name Photos, the message is: Created "Photos".
    QPointer self(this);
    const std::optional<QString> failure = co_await std::move(creating);
    if (self)
        emit message(failure.value_or(QStringLiteral("Created \"") + name + QLatin1Char('"')));
}

void FilesScreenController::prepareEncryptedFolder()
{
    if (!_unlock)
        return;
    // A thrown unlock error becomes a message. A false result, meaning not unlocked, shows nothing
    // and asks for no name.
    auto prepare = [](QPointer<FilesScreenController> self, E2eeUnlockFlow &unlock) -> QCoro::Task<> {
        bool unlocked = false;
        std::exception_ptr failure;
        try {
            auto unlocking = unlock.unlockToCreate(self.data());
            unlocked = co_await std::move(unlocking);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            emit self->message(e2eeErrorMessage(failure));
        else if (unlocked)
            emit self->encryptedFolderNameWanted();
    };
    detach(prepare(this, *_unlock), this, screenComponent);
}

void FilesScreenController::createEncryptedFolder(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Expected after encryptedFolderNameWanted. Trimming and the outcome message are the same as
    // for createFolder.
    if (_files && !trimmed.isEmpty())
        detach(_tellCreation(_files->createEncryptedFolderHere(trimmed), trimmed), this, screenComponent);
}

void FilesScreenController::deleteWithUndo(const QStringList &ids)
{
    if (!_undo)
        return;
    // An empty text emits nothing, so no undo snack bar is offered.
    const QString text = _undo->deleteWithUndo(ids);
    if (!text.isEmpty())
        emit deleted(text);
}

void FilesScreenController::undoDelete(QObject *snackBars)
{
    if (!_undo)
        return;
    // `undo` is used before the first wait only: it goes with the screen.
    auto undo = [](QObject *screen, DeleteUndo &undo, QPointer<QObject> snackBars) -> QCoro::Task<> {
        auto undoing = undo.undo(screen);
        const bool restored = co_await std::move(undoing);
        if (!restored)
            showOn(snackBars, DeleteUndo::undoFailedText);
    };
    detach(undo(this, *_undo, snackBars), nullptr, screenComponent);
}

void FilesScreenController::endDeleteUndo()
{
    if (_undo)
        _undo->end();
}

void FilesScreenController::uploadLocalFiles(const QVariantList &files)
{
    if (!_uploads)
        return;
    QList<PickedUpload> picked;
    // Each item is a map. The name sent is the last path component, and a missing size is read
    // from disk; QFileInfo gives 0 for a file that does not exist.
    for (const QVariant &file : files) {
        const QVariantMap described = file.toMap();
        const QString path = described.value(QStringLiteral("path")).toString();
        // The chooser gives paths alone; a drop knows the size.
        const qint64 size = described.contains(QStringLiteral("size"))
            ? described.value(QStringLiteral("size")).toLongLong()
            : QFileInfo(path).size();
        picked.append(PickedUpload{QFileInfo(path).fileName(), UploadSource::fromFile(path, size), QString()});
    }
    detach(_uploads->uploadFiles(std::move(picked)), this, screenComponent);
}

} // namespace kestrova
