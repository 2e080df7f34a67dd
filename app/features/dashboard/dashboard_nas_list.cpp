/*
 * Provides the fallback DashboardNasList that the container creates, which lists and selects
 * nothing. selectedNas, shared by every implementation, looks up the selected id in the current
 * list.
 */
#include "features/dashboard/dashboard_nas_list.h"

namespace kestrova {
namespace {

class NoDashboardNasList final : public DashboardNasList {
public:
    QList<NasSummary> nasList() const override { return {}; }
    QCoro::Task<QList<NasSummary>> getNasList() override { co_return QList<NasSummary>{}; }
    std::optional<QString> selectedNasId() const override { return std::nullopt; }
    std::optional<double> selectedStorageUse() const override { return std::nullopt; }
};

} // namespace

std::optional<NasSummary> DashboardNasList::selectedNas() const
{
    const std::optional<QString> id = selectedNasId();
    if (!id)
        return std::nullopt;
    // A selected id that is missing from the current list gives no NAS.
    for (const NasSummary &nas : nasList()) {
        if (nas.id == *id)
            return nas;
    }
    return std::nullopt;
}

const Provider<DashboardNasList> dashboardNasListProvider{
    "dashboardNasList", [](Container &) { return std::make_unique<NoDashboardNasList>(); }};

} // namespace kestrova
