/*
 * Builds a folder's permission rows as AclMemberRow objects owned by this controller. _load
 * fetches the folder's entries and the NAS members concurrently, and _show merges the two lists
 * into rows. _show reuses the existing row for each user, so a change that row is still sending
 * survives a reload. A generation counter discards the result of any load overtaken by a newer
 * one, and realtime acl:changed events for the current folder trigger a reload.
 */
#include "features/files/acl_editor_controller.h"

#include "core/api/api_exception.h"
#include "core/events/realtime_events.h"
#include "features/files/acl_member_row.h"
#include "features/files/folder_acl_repository.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

#include <map>

namespace kestrova {
namespace {

struct LoadedAcl {
    QList<AclEntry> entries;
    QList<ShareMember> members;
};

} // namespace

AclEditorController::AclEditorController(QObject *parent) : QObject(parent) {}

AclEditorController::~AclEditorController() = default;

void AclEditorController::componentComplete()
{
    _container = findContainer(this);
    if (!_container)
        return;
    _repository = &_container->read(folderAclRepositoryProvider);
    RealtimeEvents &events = _container->read(realtimeEventsProvider);
    _listening = events.listen();
    connect(&events, &RealtimeEvents::event, this, [this](const Json &event) {
        const Json data = json::readObject(event, "data");
        _onEvent(json::readString(event, "type"), json::readString(data, "folder_id"));
    });
    _load();
}

void AclEditorController::setFolderId(const QString &folderId)
{
    // Setting the same folder does nothing. A different folder drops the current rows first, so
    // the old folder's rows never appear under the new id.
    if (folderId == _folderId)
        return;
    _folderId = folderId;
    _dropRows();
    emit folderIdChanged();
    _load();
}

void AclEditorController::_dropRows()
{
    for (AclMemberRow *row : std::exchange(_rows, {}))
        row->deleteLater();
}

QVariantList AclEditorController::rows() const
{
    QVariantList rows;
    for (AclMemberRow *row : _rows)
        rows.append(QVariant::fromValue(static_cast<QObject *>(row)));
    return rows;
}

void AclEditorController::_onEvent(const QString &type, const QString &folderId)
{
    if (type == QLatin1String("acl:changed") && folderId == _folderId)
        _load();
}

void AclEditorController::_load()
{
    // Nothing loads until componentComplete has set the repository and a folder id is present.
    // Both paths call _load, so whichever of the two happens last starts the load.
    if (!_repository || _folderId.isEmpty())
        return;
    const quint64 generation = ++_generation;
    // Only an empty list switches to "loading"; a reload over rows already shown keeps them
    // visible until the result arrives.
    if (_rows.isEmpty()) {
        _status = QStringLiteral("loading");
        emit changed();
    }
    // Inputs are passed as parameters rather than captures so they live in the coroutine frame
    // after the lambda object itself is gone.
    auto load = [](QPointer<AclEditorController> self, FolderAclRepository &repository, QString folderId,
                   quint64 generation) -> QCoro::Task<> {
        std::optional<LoadedAcl> loaded;
        QString failedStatus = QStringLiteral("failed");
        try {
            // Both requests are in flight together.
            auto entries = repository.getFolderAcl(folderId);
            auto members = repository.members();
            LoadedAcl both;
            both.entries = co_await std::move(entries);
            both.members = co_await std::move(members);
            loaded = std::move(both);
        } catch (const ApiException &refusal) {
            // PERMISSION_DENIED hides the section. Any other API refusal leaves the status
            // "failed", as do other errors, which are also logged.
            if (refusal.code() == QLatin1String("PERMISSION_DENIED"))
                failedStatus = QStringLiteral("hidden");
        } catch (...) {
            bugReportLog(QStringLiteral("files"), LogLevel::warn, QStringLiteral("folder permissions did not load"));
        }
        // A destroyed controller, or a later _load that bumped the generation, makes this result
        // stale, so it is dropped.
        if (!self || generation != self->_generation)
            co_return;
        if (!loaded) {
            self->_status = failedStatus;
            self->_dropRows();
            emit self->changed();
            co_return;
        }
        self->_show(loaded->entries, loaded->members);
    };
    detach(load(this, *_repository, _folderId, generation), this, QStringLiteral("files"));
}

void AclEditorController::_show(const QList<AclEntry> &entries, const QList<ShareMember> &members)
{
    std::map<QString, AclEntry> byUser;
    for (const AclEntry &entry : entries)
        byUser.emplace(entry.userId, entry);
    std::map<QString, AclMemberRow *> previous;
    for (AclMemberRow *row : std::exchange(_rows, {}))
        previous.emplace(row->userId(), row);
    for (const ShareMember &member : members) {
        if (member.role.toLower() == QLatin1String("admin"))
            continue;
        const auto stored = byUser.find(member.uid);
        // A member without a stored entry gets a new entry with only the id and name set. A stored
        // entry with no name takes the member's name.
        AclEntry entry = stored != byUser.end() ? stored->second : AclEntry{member.uid, member.displayName};
        if (entry.displayName.isEmpty())
            entry.displayName = member.displayName;
        // An existing row for this user is kept and handed the stored entry, so a change it is
        // still sending is not overwritten on screen.
        if (const auto kept = previous.find(member.uid); kept != previous.end()) {
            kept->second->takeStored(entry);
            _rows.append(kept->second);
            previous.erase(kept);
            continue;
        }
        auto *row = new AclMemberRow(*_repository, _folderId, entry, member.role, this);
        connect(row, &AclMemberRow::refused, this, &AclEditorController::message);
        _rows.append(row);
    }
    for (auto &[userId, row] : previous)
        row->deleteLater();
    _status = _rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
    emit changed();
}

} // namespace kestrova
