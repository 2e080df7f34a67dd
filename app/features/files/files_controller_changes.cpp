// The optimistic changes of the file browser: shown at once, sent afterwards;
// a failure that may pass queues the change for the next reconnection, a
// refusal of the NAS is undone by a reload and announced.
#include "features/files/files_controller.h"

#include "core/api/api_exception.h"
#include "core/api/offline_queue.h"
#include "core/e2ee/e2ee_folder_flows.h"
#include "core/files/files_repository.h"
#include "features/files/files_sharing_hooks.h"
#include "platform/async/completion.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

#include <algorithm>

namespace kestrova {
namespace {

// The component tag that every detached task and ignored failure in this file passes along with
// it.
const QString changesComponent = QStringLiteral("files");

// The one name when exactly one is present, else how many are.
QString changeLabelOfNames(const QList<std::optional<QString>> &names)
{
    // Absent names are dropped before counting. For example, {"a", none, "b"} gives "2 items",
    // {"a", none} gives "a", and all absent gives "0 items".
    QStringList present;
    for (const auto &name : names)
        if (name)
            present << *name;
    return present.size() == 1 ? present.front() : QString::number(present.size()) + QStringLiteral(" items");
}

// Fills the "was not %2" part of the notices. The final empty return is reached only for a value
// outside the listed cases.
QString changePastVerb(MutationType type)
{
    switch (type) {
    case MutationType::deleteItems:
        return QStringLiteral("deleted");
    case MutationType::rename:
        return QStringLiteral("renamed");
    case MutationType::mkdir:
        return QStringLiteral("created");
    case MutationType::move:
        return QStringLiteral("moved");
    case MutationType::copy:
        return QStringLiteral("copied");
    }
    return {};
}

QString changeLabelOfPayload(const Json &payload)
{
    // The label is written into the payload when the change is made, so a notice can still name an
    // item that has left the state.
    return json::readOptionalString(payload, "label").value_or(QStringLiteral("A change"));
}

// The NAS answered and said no: sending the same change again cannot help.
bool nasRefusedChange(const std::exception_ptr &failure)
{
    // The exception is rethrown only to inspect its type. Anything that is not an ApiException
    // with surface or reload behaviour (a network failure, for instance) counts as a failure that
    // may pass, and so it is queued.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &refusal) {
        const ErrorBehavior behavior = refusal.behavior();
        return behavior == ErrorBehavior::surface || behavior == ErrorBehavior::reload;
    } catch (...) {
        return false;
    }
}

Json fileIdsJson(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(json::utf8(id));
    return list;
}

} // namespace

// Repeats full passes over the loaded entries until a pass adds nothing, because a child may be
// listed before its parent joins the set. With ids {A} and entries C(parent B), B(parent A), the
// first pass adds B, the second adds C and the third stops, giving [A, B, C]. Given ids that are
// not loaded are kept as they are.
QStringList FilesController::_withDescendants(const QStringList &ids) const
{
    QStringList all = ids;
    all.removeDuplicates();
    QSet<QString> members(all.begin(), all.end());
    for (bool grew = true; grew;) {
        grew = false;
        for (const FileEntry &entry : _state.entries)
            if (members.contains(entry.parentId) && !members.contains(entry.id)) {
                members.insert(entry.id);
                all << entry.id;
                grew = true;
            }
    }
    return all;
}

QString FilesController::_labelForIds(const QStringList &ids) const
{
    QList<std::optional<QString>> names;
    for (const QString &id : ids) {
        // An id that is no longer loaded counts as absent, so it adds neither a name nor a count
        // to the label.
        const FileEntry *entry = _state.entryById(id);
        names << (entry ? std::optional(entry->name) : std::nullopt);
    }
    return changeLabelOfNames(names);
}

void FilesController::_queueChange(const Change &change)
{
    // Each covered id points at the queue's id, so an undo or a replay refusal can find the
    // entries a queued delete removed. A later delete covering the same id overwrites that
    // mapping.
    const QString queuedId = _queue.add(change.type, change.payload);
    for (const QString &id : change.coveredIds)
        _queuedDeletes[id] = queuedId;
}

QCoro::Task<> FilesController::_sendOrQueue(QCoro::Task<> request, Change change)
{
    // The controller may be destroyed while the request is awaited. The exception is kept and
    // examined outside the handler because a coroutine may not co_await inside a catch block.
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(request);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (nasRefusedChange(failure))
        _onRefusedOnline(change);
    else
        _queueChange(change);
}

void FilesController::_onRefusedOnline(const Change &change)
{
    if (change.type == MutationType::deleteItems)
        _forgetRefusedDeletes(change.coveredIds);
    // The notice is published first. The reload that follows then replaces the optimistic state
    // with the NAS's own listing.
    FilesState next = _state;
    next.notices << QStringLiteral("Couldn't finish a change — %1 was not %2.")
                        .arg(changeLabelOfPayload(change.payload), changePastVerb(change.type));
    _publish(std::move(next));
    detach(refreshFolder(), this, changesComponent);
}

// The entries of a refused delete stay on the NAS: the undo must not restore
// them from the trash, and the trash rows made for them go.
void FilesController::_forgetRefusedDeletes(const QStringList &ids)
{
    for (const QString &id : ids)
        _rejectedDeletes.insert(id);
    _sharing.discardLocalTrash(ids);
    // Reloads the sharing side after its local trash rows for these ids have been dropped.
    detach(_sharing.reload(), this, changesComponent);
}

QList<FileEntry> FilesController::deleteEntries(const QStringList &ids)
{
    if (!_state.folderCapabilities.canTrash)
        return {};
    // An undo answers only refusals recorded since the latest delete began.
    _rejectedDeletes.clear();
    const QStringList covered = _withDescendants(ids);
    const QSet<QString> coveredSet(covered.begin(), covered.end());
    QList<FileEntry> removed;
    FilesState next = _state;
    next.entries.clear();
    for (const FileEntry &entry : _state.entries)
        (coveredSet.contains(entry.id) ? removed : next.entries).append(entry);
    // Clipboard ids that no longer exist are dropped, and the selection is cleared as a whole.
    next.clipboard.removeIf([&coveredSet](const QString &id) { return coveredSet.contains(id); });
    next.selection.clear();
    next.selectionMode = false;
    // If the folder being shown was deleted, the view falls back to the drive's root, or to
    // FilesState::rootId when no root is known.
    if (coveredSet.contains(next.currentFolderId))
        next.currentFolderId = next.driveRootId.value_or(FilesState::rootId);
    _publish(std::move(next));

    const auto removedEntry = [&removed](const QString &id) -> const FileEntry * {
        const auto found = std::find_if(removed.begin(), removed.end(), [&id](const FileEntry &e) { return e.id == id; });
        return found == removed.end() ? nullptr : &*found;
    };
    // Only ids whose parent is not itself covered are sent, since deleting a folder takes its
    // contents with it. With A containing B and B containing C, covered is [A, B, C] and topLevel
    // is [A]. Ids that are not loaded are always sent but add no name to the label.
    QStringList topLevel;
    QList<std::optional<QString>> topNames;
    for (const QString &id : covered) {
        const FileEntry *entry = removedEntry(id);
        if (entry && coveredSet.contains(entry->parentId))
            continue;
        topLevel << id;
        if (entry)
            topNames << entry->name;
    }
    // coveredIds holds every removed id, not just the top level, so an undo can match each removed
    // entry to its queued delete.
    Change change{MutationType::deleteItems, {{"ids", fileIdsJson(topLevel)}, {"label", json::utf8(changeLabelOfNames(topNames))}},
                  covered};

    // Each delete gets its own Completion, which completes only after its send has settled and the
    // previous delete's Completion has completed. The newest link therefore stands for every
    // delete started so far.
    auto previous = _deleteChain;
    _deleteChain = std::make_shared<Completion>();
    if (_offline()) {
        // Offline, the change is queued at once, and its link completes as soon as the previous
        // link does.
        _queueChange(change);
        Completion::completeAfter(Completion::wait(previous), _deleteChain);
    } else {
        detach(_settleDelete(previous, _deleteChain, _sendOrQueue(_repository.deleteItems(topLevel), change)), this,
               changesComponent);
    }
    return removed;
}

QCoro::Task<> FilesController::_settleDelete(std::shared_ptr<Completion> previous, std::shared_ptr<Completion> mine,
                                             QCoro::Task<> sending)
{
    // Own send first, then the predecessor. This way completions follow the order in which deletes
    // started, even when a later send finishes earlier.
    co_await std::move(sending); // never fails: a failure is queued or announced
    co_await Completion::wait(previous);
    mine->complete();
}

QCoro::Task<> FilesController::deletesSettled()
{
    // The pointer is copied so that a delete started during the wait does not change what this
    // call waits for.
    auto chain = _deleteChain;
    co_await Completion::wait(chain);
}

QCoro::Task<QStringList> FilesController::cancelQueuedDelete(QList<FileEntry> removed)
{
    QPointer self(this);
    // Waiting first means every online send has already been queued or refused before the queue is
    // consulted.
    co_await deletesSettled();
    if (!self)
        co_return {};
    // Collects the distinct queued deletes covering the removed entries. Entries whose delete
    // reached the NAS have no mapping and are never restored.
    QStringList queuedIds;
    for (const FileEntry &entry : removed)
        if (auto found = _queuedDeletes.find(entry.id); found != _queuedDeletes.end() && !queuedIds.contains(found->second))
            queuedIds << found->second;
    const auto groupOf = [&removed, this](const QString &queuedId) {
        QList<FileEntry> group;
        for (const FileEntry &entry : removed)
            if (auto found = _queuedDeletes.find(entry.id); found != _queuedDeletes.end() && found->second == queuedId)
                group << entry;
        return group;
    };
    const auto forgetGroup = [this](const QList<FileEntry> &group) {
        for (const FileEntry &entry : group)
            _queuedDeletes.erase(entry.id);
    };
    QList<FileEntry> restored;
    QList<std::pair<QString, QList<FileEntry>>> setAside;
    for (const QString &queuedId : queuedIds) {
        QList<FileEntry> group = groupOf(queuedId);
        // When the queue still holds the delete, removing it keeps it from ever being sent, so its
        // entries can come back. When it cannot be removed, the group is handled after the replay.
        if (_queue.remove(queuedId)) {
            restored << group;
            forgetGroup(group);
        } else {
            setAside.append({queuedId, group});
        }
    }
    if (!setAside.isEmpty()) {
        // A replay has them: once it ends they are sent, refused, or back in
        // the queue after a failure that may pass.
        co_await _queue.replayEnded();
        if (!self)
            co_return {};
        for (const auto &[queuedId, group] : setAside) {
            if (_queue.remove(queuedId))
                restored << group;
            // After the replay the mapping is dropped either way. The group is restored only if
            // the delete went back into the queue and could now be removed.
            forgetGroup(group);
        }
    }
    if (!restored.isEmpty()) {
        FilesState next = _state;
        // Restored entries are appended after the current entries, not put back in their old
        // places.
        next.entries << restored;
        _publish(std::move(next));
    }
    QStringList answer;
    for (const FileEntry &entry : restored)
        answer << entry.id;
    for (const FileEntry &entry : removed)
        if (_rejectedDeletes.erase(entry.id) > 0 && !answer.contains(entry.id))
            answer << entry.id;
    co_return answer;
}

void FilesController::forgetRejectedDeletes(const QStringList &ids)
{
    // Lets a caller drop refusals it has already dealt with, so a later undo does not report them
    // again.
    for (const QString &id : ids)
        _rejectedDeletes.erase(id);
}

void FilesController::rename(const QString &id, const QString &name)
{
    if (!_state.folderCapabilities.canWrite)
        return;
    const FileEntry *found = _state.entryById(id);
    const std::optional<FileEntry> entry = found ? std::optional(*found) : std::nullopt;
    // The version comes from the loaded entry, or is 1 when the id is not loaded. Every entry with
    // this id is renamed in the state.
    const qint64 version = entry ? entry->version : 1;
    FilesState next = _state;
    for (FileEntry &item : next.entries)
        if (item.id == id)
            item.name = name;
    _publish(std::move(next));

    if (entry && entry->encrypted()) {
        // Encrypted items are renamed through the E2EE flows and are never queued. The lambda
        // takes self and the task as parameters rather than captures, because parameters live in
        // the coroutine frame while the temporary lambda does not outlive this statement.
        detach([](QPointer<FilesController> self, QCoro::Task<> renaming) -> QCoro::Task<> {
            try {
                co_await std::move(renaming);
                co_return;
            } catch (...) {
                ignoreFailure(changesComponent, QStringLiteral("renaming an encrypted item"));
            }
            if (self)
                co_await self->refreshFolder(); // the stored name comes back
        }(this, _e2ee.renameEncrypted(*entry, version, name)), this, changesComponent);
        return;
    }
    Change change{MutationType::rename,
                  {{"id", json::utf8(id)},
                   {"name", json::utf8(name)},
                   {"version", version},
                   {"label", json::utf8(entry ? entry->name : name)}},
                  {}};
    if (_offline())
        _queueChange(change);
    else
        detach(_sendOrQueue(_repository.rename(id, name, version), change), this, changesComponent);
}

QCoro::Task<std::optional<QString>> FilesController::createFolderHere(QString name)
{
    if (!_state.folderCapabilities.canWrite)
        co_return QStringLiteral("This folder is read-only, so nothing can be added here.");
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    // Nothing optimistic happens here. Offline, the mkdir is queued into the current folder and
    // the offline sentence is returned, even though the request was accepted.
    if (_offline()) {
        _queueChange({MutationType::mkdir,
                      {{"parentId", json::utf8(_state.currentFolderId)}, {"name", json::utf8(name)}, {"label", json::utf8(name)}},
                      {}});
        co_return QStringLiteral("You are offline. ") + quoted
            + QStringLiteral(" will be created when you are back online.");
    }
    QPointer self(this);
    std::optional<QString> refusal;
    try {
        co_await _repository.mkdir(_state.currentFolderId, name);
    } catch (const ApiException &error) {
        refusal = error.code();
    } catch (...) {
        // A failure that is not an ApiException has an empty code and ends with the generic
        // sentence.
        refusal = QString();
    }
    if (refusal)
        co_return *refusal == QLatin1String("CONFLICT_NAME_EXISTS")
            ? QStringLiteral("A folder or file named ") + quoted + QStringLiteral(" already exists here.")
            : QStringLiteral("Could not create the folder");
    // The folder is reloaded only on success and only while the controller still exists, so the
    // new folder appears from the NAS's listing.
    if (self)
        co_await refreshFolder();
    co_return std::nullopt;
}

void FilesController::paste()
{
    if (_state.clipboard.isEmpty() || !_state.folderCapabilities.canWrite)
        return;
    // Offline or not is decided once, before publishing, so the optimistic state and the path
    // chosen for sending agree.
    const bool offline = _offline();
    const QString destination = _state.currentFolderId;
    const QStringList ids = _state.clipboard;
    FilesState next = _state;
    Change change;
    change.payload = {{"ids", fileIdsJson(ids)}, {"destId", json::utf8(destination)}, {"label", json::utf8(_labelForIds(ids))}};
    if (!_state.clipboardIsCut) {
        // Placeholders stand in for the copies until the next reload.
        int counter = 0;
        const std::function<void(const FileEntry &, const QString &)> cloneInto = [&](const FileEntry &source,
                                                                                      const QString &parent) {
            FileEntry clone = source.copyWith({.id = QStringLiteral("new-%1").arg(++counter), .parentId = parent});
            next.entries << clone;
            // Children are looked up in _state, not next, so clones made in this paste are never
            // cloned again.
            for (const FileEntry &child : _state.entries)
                if (child.parentId == source.id)
                    cloneInto(child, clone.id);
        };
        for (const QString &id : ids)
            if (const FileEntry *source = _state.entryById(id))
                cloneInto(*source, destination);
        change.type = MutationType::copy;
    } else {
        // Moving a folder into itself or into one of its descendants returns before anything is
        // published.
        if (_withDescendants(ids).contains(destination))
            return; // into itself: nothing happens, the clipboard stays
        const QSet<QString> moving(ids.begin(), ids.end());
        // Only the top-level ids get the destination as their parent. Their descendants follow
        // through their own parentId.
        for (FileEntry &entry : next.entries)
            if (moving.contains(entry.id))
                entry.parentId = destination;
        change.type = MutationType::move;
    }
    // The clipboard is emptied after copies as well as after moves.
    next.clipboard.clear();
    _publish(std::move(next));
    if (offline)
        _queueChange(change);
    else if (change.type == MutationType::copy)
        detach(_sendOrQueue(_repository.copy(ids, destination), change), this, changesComponent);
    else
        detach(_sendOrQueue(_repository.move(ids, destination), change), this, changesComponent);
}

void FilesController::_onRejected(const std::vector<RejectedMutation> &rejected)
{
    // Receives the queued changes that a replay found refused by the NAS.
    if (rejected.empty())
        return;
    for (const RejectedMutation &mutation : rejected) {
        if (mutation.type != MutationType::deleteItems)
            continue;
        QStringList affected;
        // Every id mapped to the refused delete is collected and unmapped. Those ids are then
        // marked refused and their local trash rows discarded, as for an online refusal.
        for (auto it = _queuedDeletes.begin(); it != _queuedDeletes.end();) {
            if (it->second == mutation.id) {
                affected << it->first;
                it = _queuedDeletes.erase(it);
            } else {
                ++it;
            }
        }
        for (const QString &id : affected)
            _rejectedDeletes.insert(id);
        _sharing.discardLocalTrash(affected);
    }
    // The sharing side is reloaded once, however many deletes were refused.
    if (std::any_of(rejected.begin(), rejected.end(),
                    [](const RejectedMutation &m) { return m.type == MutationType::deleteItems; }))
        detach(_sharing.reload(), this, changesComponent);
    FilesState next = _state;
    // A single refusal is named from its payload label; several are reported only by their count.
    if (rejected.size() == 1)
        next.notices << QStringLiteral("Couldn't finish a change made offline — %1 was not %2.")
                            .arg(changeLabelOfPayload(rejected.front().payload), changePastVerb(rejected.front().type));
    else
        next.notices << QStringLiteral("Couldn't finish %1 changes made offline.").arg(rejected.size());
    _publish(std::move(next));
    detach(refreshFolder(), this, changesComponent);
}

} // namespace kestrova
