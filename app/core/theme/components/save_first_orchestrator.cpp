#include "core/theme/components/save_first_orchestrator.h"

namespace kestrova {
namespace {

// Ends every run with `keep`: nothing is deleted on its word.
class KeepingOrchestrator final : public SaveFirstOrchestrator {
public:
    QCoro::Task<SaveFirstResult> run(DirtyPreflightResult, SnapshotCallback) override
    {
        co_return SaveFirstResult::keep;
    }
    void keep() override {}
    void deleteAnyway() override {}
    void tryAgain() override {}
};

} // namespace

const Provider<SaveFirstOrchestratorFactory> saveFirstOrchestratorFactoryProvider{
    "saveFirstOrchestratorFactory", [](Container &) {
        return std::make_unique<SaveFirstOrchestratorFactory>(
            [] { return std::make_shared<KeepingOrchestrator>(); });
    }};

} // namespace kestrova
