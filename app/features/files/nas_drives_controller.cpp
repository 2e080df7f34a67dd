/*
 * Presents the drive groups to QML. On componentComplete it finds the container and subscribes to
 * the groups' changes. Each change re-emits changed() for the properties and starts prefetching
 * the first listing of every drive on the active NAS that is not yet cached. The properties read
 * the groups afresh on each access, and stay empty or false until a container is found. openDrive
 * pushes the browse route, adding the NAS id only for a drive on a NAS other than the active one.
 */
#include "features/files/nas_drives_controller.h"

#include "core/api/active_route.h"
#include "core/files/files_providers.h"
#include "core/router/app_router.h"
#include "core/router/app_routes.h"
#include "features/files/nas_drive_groups.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/qml/qml_container.h"

#include <QPointer>

namespace kestrova {
namespace {

// Byte counts go out as double because QML numbers are doubles; values above 2^53 lose precision.
QVariantMap driveRowOf(const StorageDrive &drive)
{
    return {{QStringLiteral("id"), drive.id},
            {QStringLiteral("displayName"), drive.displayName},
            {QStringLiteral("usedBytes"), double(drive.usedBytes)},
            {QStringLiteral("totalBytes"), double(drive.totalBytes)},
            {QStringLiteral("isRemovable"), drive.isRemovable},
            {QStringLiteral("readOnly"), drive.readOnly}};
}

} // namespace

void NasDrivesController::componentComplete()
{
    // Without a container the controller stays inert: its properties stay empty or false, and
    // refresh and openDrive do nothing.
    _container = findContainer(this);
    if (!_container)
        return;
    _groups = &_container->read(nasDriveGroupsProvider);
    connect(_groups, &NasDriveGroups::changed, this, &NasDrivesController::_onGroupsChanged);
    // Called once directly, so groups already loaded show, and prefetching starts, without waiting
    // for the next change.
    _onGroupsChanged();
}

void NasDrivesController::_onGroupsChanged()
{
    _prefetchActiveDrives();
    emit changed();
}

QVariantList NasDrivesController::groups() const
{
    QVariantList rows;
    // While no list exists, during the first load or after a failure, QML gets an empty list.
    if (!_groups || !_groups->groups())
        return rows;
    for (const NasDriveGroup &group : *_groups->groups()) {
        QVariantList drives;
        for (const StorageDrive &drive : group.drives)
            drives.append(driveRowOf(drive));
        // Group totals sum only the available drives, since the group keeps no others.
        rows.append(QVariantMap{{QStringLiteral("nasId"), group.nasId},
                                {QStringLiteral("name"), group.name},
                                {QStringLiteral("online"), group.online},
                                {QStringLiteral("isActive"), group.isActive},
                                {QStringLiteral("usedBytes"), double(group.usedBytes())},
                                {QStringLiteral("totalBytes"), double(group.totalBytes())},
                                {QStringLiteral("drives"), drives}});
    }
    return rows;
}

bool NasDrivesController::hasGroups() const { return _groups && _groups->groups().has_value(); }
bool NasDrivesController::loading() const { return _groups && _groups->isLoading(); }
bool NasDrivesController::failed() const { return _groups && _groups->failed(); }

void NasDrivesController::refresh()
{
    if (_groups)
        detach(_groups->refresh(), this, QStringLiteral("files"));
}

void NasDrivesController::openDrive(const QString &nasId, const QString &driveId, const QString &displayName)
{
    // Ignored before the first list arrives, because until then it cannot be told whether the NAS
    // is the active one.
    if (!_container || !_groups || !_groups->groups())
        return;
    std::optional<QString> otherNas;
    // An id missing from the list, or the active NAS's id, leaves otherNas empty, so the path
    // addresses the active NAS.
    for (const NasDriveGroup &group : *_groups->groups())
        if (group.nasId == nasId && !group.isActive)
            otherNas = nasId;
    _container->read(routerProvider).push(AppRoutes::filesBrowsePath(driveId, otherNas), displayName);
}

void NasDrivesController::_prefetchActiveDrives()
{
    // _container is set here, since _groups is assigned only after the container is found.
    if (!_groups || !_groups->groups())
        return;
    const std::optional<QString> activeNas = _container->read(activeRouteProvider).activeNasId();
    DriveBrowseCache &cache = _container->read(driveBrowseCacheProvider);
    FilesRepository &repository = _container->read(filesRepositoryProvider);
    // With no active NAS, cache entries are keyed by an empty QString.
    const QString nasKey = activeNas.value_or(QString());
    for (const NasDriveGroup &group : *_groups->groups()) {
        if (!group.isActive)
            continue;
        for (const StorageDrive &drive : group.drives) {
            // Skips drives that are already cached or that have a fetch in flight, so repeated
            // changed() signals start at most one fetch per drive id at a time.
            if (cache.read(nasKey, drive.id) || _prefetching.count(drive.id))
                continue;
            _prefetching.insert(drive.id);
            // The coroutine lambda takes everything as parameters rather than captures, so the
            // values live in the coroutine frame after the lambda object is gone. The repository
            // and the cache must outlive the fetch.
            auto fetch = [](QPointer<NasDrivesController> self, FilesRepository &repository, DriveBrowseCache &cache,
                            QString nasKey, QString driveId) -> QCoro::Task<> {
                try {
                    DriveBrowse browse = co_await repository.browse(driveId);
                    cache.write(nasKey, driveId, std::move(browse));
                } catch (...) {
                    // The opening of the drive tries again.
                    ignoreFailure(QStringLiteral("files"), QStringLiteral("drive prefetch"));
                }
                // The QPointer check avoids touching a destroyed controller. The id is removed on
                // success and on failure alike, so a failed drive is tried again on a later
                // change.
                if (self)
                    self->_prefetching.erase(driveId);
            };
            detach(fetch(this, repository, cache, nasKey, drive.id), this, QStringLiteral("files"));
        }
    }
}

} // namespace kestrova
