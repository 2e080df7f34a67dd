#pragma once

#include "features/dashboard/nas_summary.h"
#include "platform/state/container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace kestrova {

// The dashboard's list of the account's NASes: the list it holds now, and the
// account's list fetched afresh. The dashboard provides it; until then both
// are empty.
class DashboardNasList : public QObject {
    Q_OBJECT
public:
    virtual QList<NasSummary> nasList() const = 0;
    virtual QCoro::Task<QList<NasSummary>> getNasList() = 0;

signals:
    void nasListChanged();
};

extern const Provider<DashboardNasList> dashboardNasListProvider;

} // namespace kestrova
