/*
 * Builds, for each NAS in the dashboard's list, a group holding its available drives, and
 * publishes the result through changed(). The constructor and both dependency signals start a
 * computation. Each computation takes a new generation number and drops its result if a newer one
 * began, or if the object was destroyed while it awaited. A computation loads the NAS list when
 * the dashboard holds none, then starts one drive request per online NAS at once and collects the
 * answers in list order. A NAS whose drives cannot be listed keeps an empty group, while a failure
 * to get the NAS list marks the whole result failed.
 */
#include "features/files/nas_drive_groups.h"

#include "core/api/active_route.h"
#include "features/dashboard/dashboard_nas_list.h"
#include "features/settings/settings_repository.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString drivesComponent = QStringLiteral("files");

// Keeps the input order and drops drives not flagged available.
QList<StorageDrive> availableOnly(const QList<StorageDrive> &drives)
{
    QList<StorageDrive> available;
    for (const StorageDrive &drive : drives)
        if (drive.isAvailable)
            available << drive;
    return available;
}

} // namespace

const Provider<NasDriveGroups> nasDriveGroupsProvider{
    "nasDriveGroups", [](Container &c) { return std::make_unique<NasDriveGroups>(c); }};

qint64 NasDriveGroup::totalBytes() const
{
    // Sums in 64 bits; a group with no drives reports 0.
    qint64 sum = 0;
    for (const StorageDrive &drive : drives)
        sum += drive.totalBytes;
    return sum;
}

qint64 NasDriveGroup::usedBytes() const
{
    qint64 sum = 0;
    for (const StorageDrive &drive : drives)
        sum += drive.usedBytes;
    return sum;
}

NasDriveGroups::NasDriveGroups(Container &container)
    : _route(container.read(activeRouteProvider)),
      _dashboard(container.read(dashboardNasListProvider)),
      _settings(container.read(settingsRepositoryProvider)),
      _activeUrl(_route.activeUrl()),
      _dashboardSignature(_signature())
{
    // Both signals go to one handler, which skips the recomputation when nothing it tracks has
    // changed.
    connect(&_route, &ActiveRoute::stateChanged, this, &NasDriveGroups::_onDependencyChanged);
    connect(&_dashboard, &DashboardNasList::nasListChanged, this, &NasDriveGroups::_onDependencyChanged);
    // The first computation starts at once and runs without an awaiter.
    detach(refresh(), this, drivesComponent);
}

// Only the address of the active NAS and the id, name, online and probed
// values of the dashboard's NASes matter.
void NasDriveGroups::_onDependencyChanged()
{
    QString url = _route.activeUrl();
    QString signature = _signature();
    // A change to any other NAS field leaves both values equal and starts nothing.
    if (url == _activeUrl && signature == _dashboardSignature)
        return;
    _activeUrl = std::move(url);
    _dashboardSignature = std::move(signature);
    detach(refresh(), this, drivesComponent);
}

QString NasDriveGroups::_signature() const
{
    QStringList parts;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    for (const NasSummary &nas : _dashboard.nasList())
        parts << QStringList{nas.id, nas.name, flag(nas.online), flag(nas.probed)}.join(QLatin1Char('|'));
    return parts.join(QLatin1Char(','));
}

QCoro::Task<> NasDriveGroups::refresh()
{
    // Incrementing the generation first makes every computation still awaiting stale.
    co_await _compute(++_generation);
}

QCoro::Task<> NasDriveGroups::_compute(quint64 generation)
{
    // Lets each resume point tell whether this object was destroyed while the coroutine was
    // suspended.
    QPointer self(this);
    _loading = true;
    // Listeners see loading before any await, while the previous groups stay visible.
    emit changed();
    std::optional<QList<NasDriveGroup>> groups;
    try {
        QList<NasSummary> summaries = _dashboard.nasList();
        if (summaries.isEmpty())
            summaries = co_await _dashboard.getNasList();
        // Checked right after the list arrives, so a stale run starts no drive requests.
        if (!self || generation != _generation)
            co_return;
        // Read once, so every group of this run is judged against the same active NAS.
        const std::optional<QString> activeId = _route.activeNasId();
        // All at once: each request starts before the first answer is awaited.
        std::vector<QCoro::Task<NasDriveGroup>> building;
        for (const NasSummary &summary : summaries)
            building.push_back(_groupOf(summary, activeId));
        QList<NasDriveGroup> built;
        // Awaiting in order keeps the dashboard's order even when later answers arrive first.
        for (auto &group : building)
            built << co_await std::move(group);
        groups = std::move(built);
    } catch (...) {
        ignoreFailure(drivesComponent, QStringLiteral("listing the account's NASes"));
    }
    // A superseded run leaves loading, failed and the groups to the newer run.
    if (!self || generation != _generation)
        co_return;
    // On failure, groups() returns no value and the earlier list is dropped.
    _failed = !groups;
    _groups = std::move(groups);
    _loading = false;
    emit changed();
}

QCoro::Task<NasDriveGroup> NasDriveGroups::_groupOf(NasSummary summary, std::optional<QString> activeId)
{
    NasDriveGroup group{summary.id, summary.name, summary.online, summary.appOnly, {}, false};
    // A NAS is active only when it is online and its id equals the route's active id; with no
    // active id, no NAS is.
    group.isActive = summary.online && activeId == summary.id;
    // An offline NAS sends no request and keeps an empty drive list.
    if (!summary.online)
        co_return group;
    // Another NAS is asked through its own open session. (Kept out of the
    // awaited expression: a conditional temporary there is destroyed twice.)
    std::optional<QString> through;
    if (!group.isActive)
        through = summary.id;
    try {
        group.drives = availableOnly(co_await _settings.getDrives(std::move(through)));
    } catch (...) {
        ignoreFailure(drivesComponent, QStringLiteral("listing the drives of a NAS"));
        // The active NAS whose drives cannot be listed counts as offline.
        if (group.isActive)
            group.online = false;
    }
    co_return group;
}

} // namespace kestrova
