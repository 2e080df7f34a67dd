/*
 * Provides a folder-sync agent whose start and stop do nothing, so callers may start and stop it
 * in any order.
 */
#include "features/sync/sync_agent.h"

namespace kestrova {
namespace {

class NoFolderSync final : public SyncAgent {
public:
    void start() override {}
    void stop() override {}
};

} // namespace

const Provider<SyncAgent> syncAgentProvider{
    "syncAgent", [](Container &) -> std::unique_ptr<SyncAgent> { return std::make_unique<NoFolderSync>(); }};

} // namespace kestrova
