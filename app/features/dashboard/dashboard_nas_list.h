#pragma once

#include "features/dashboard/nas_summary.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace kestrova {

// The dashboard's list of the account's NASes: the list it holds now, the
// account's list fetched afresh, and the NAS selected on the dashboard with its
// storage use. The dashboard provides it; until then all are empty.
class DashboardNasList : public QObject {
    Q_OBJECT
public:
    virtual QList<NasSummary> nasList() const = 0;
    virtual QCoro::Task<QList<NasSummary>> getNasList() = 0;
    virtual std::optional<QString> selectedNasId() const = 0;
    // The selected NAS's storage in use, 0 to 1; none until its details list a disk.
    virtual std::optional<double> selectedStorageUse() const = 0;

    // Starts the dashboard afresh: it reloads the account's NASes and opens on
    // the pending focus NAS. Without a dashboard there is nothing to reload.
    virtual void invalidate() {}

    // The listed NAS that is selected, when any.
    std::optional<NasSummary> selectedNas() const;

signals:
    void nasListChanged();
    void selectionChanged();
};

extern const Provider<DashboardNasList> dashboardNasListProvider;

} // namespace kestrova
