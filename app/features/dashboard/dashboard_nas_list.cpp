#include "features/dashboard/dashboard_nas_list.h"

namespace kestrova {
namespace {

class NoDashboardNasList final : public DashboardNasList {
public:
    QList<NasSummary> nasList() const override { return {}; }
    QCoro::Task<QList<NasSummary>> getNasList() override { co_return QList<NasSummary>{}; }
};

} // namespace

const Provider<DashboardNasList> dashboardNasListProvider{
    "dashboardNasList", [](Container &) { return std::make_unique<NoDashboardNasList>(); }};

} // namespace kestrova
