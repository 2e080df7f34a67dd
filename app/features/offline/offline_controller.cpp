/*
 * Supplies the offline controller and the mandate drainer from one class whose tasks all finish at
 * once without doing anything; each provider builds its own instance, so the two share no state.
 */
#include "features/offline/offline_controller.h"

namespace kestrova {
namespace {

class NoOfflineCopies final : public OfflineController, public OfflineMandateDrainer {
public:
    QCoro::Task<> runNow() override { co_return; }
    QCoro::Task<> syncEditsNow(bool) override { co_return; }
    QCoro::Task<> drainAll() override { co_return; }
};

} // namespace

const Provider<OfflineController> offlineControllerProvider{
    "offlineController", [](Container &) -> std::unique_ptr<OfflineController> {
        return std::make_unique<NoOfflineCopies>();
    }};

const Provider<OfflineMandateDrainer> offlineMandateDrainerProvider{
    "offlineMandateDrainer", [](Container &) -> std::unique_ptr<OfflineMandateDrainer> {
        return std::make_unique<NoOfflineCopies>();
    }};

} // namespace kestrova
