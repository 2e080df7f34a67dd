#pragma once

#include "features/dashboard/nas_summary.h"
#include "features/settings/storage_drive.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace kestrova {

class ActiveRoute;
class DashboardNasList;
class SettingsRepository;

// One NAS of the account with the drives that can be browsed on it.
struct NasDriveGroup {
    QString nasId;
    QString name;
    bool online = false;
    bool appOnly = false;
    QList<StorageDrive> drives; // available ones only
    bool isActive = false;      // the active NAS, and online

    qint64 totalBytes() const;
    qint64 usedBytes() const;

    bool operator==(const NasDriveGroup &) const = default;
};

// The drives of every NAS of the account, in the dashboard's order: the
// active NAS's through its own client, the others' through their data-plane
// sessions. Recomputed when the active NAS's address changes, when a NAS of
// the dashboard's list is renamed or goes online or offline, and on refresh;
// a newer computation replaces a running one.
class NasDriveGroups : public QObject {
    Q_OBJECT
public:
    explicit NasDriveGroups(Container &container);

    // None while the first computation runs or when the last one failed.
    const std::optional<QList<NasDriveGroup>> &groups() const { return _groups; }
    bool isLoading() const { return _loading; }
    // The last computation failed: the account's NAS list could not be read.
    bool failed() const { return _failed; }

    // Computes the groups afresh (retry, pull to refresh); completes when done.
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    QCoro::Task<> _compute(quint64 generation);
    QCoro::Task<NasDriveGroup> _groupOf(NasSummary summary, std::optional<QString> activeId);
    QString _signature() const;
    void _onDependencyChanged();

    ActiveRoute &_route;
    DashboardNasList &_dashboard;
    SettingsRepository &_settings;
    std::optional<QList<NasDriveGroup>> _groups;
    bool _loading = false;
    bool _failed = false;
    quint64 _generation = 0;
    QString _activeUrl;
    QString _dashboardSignature;
};

extern const Provider<NasDriveGroups> nasDriveGroupsProvider;

} // namespace kestrova
