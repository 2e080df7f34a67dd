#pragma once

#include "platform/state/container.h"

namespace kestrova {

// The folder-sync agent: a pass over every pair on a period and a watcher per
// pair while it runs. Until folder sync exists there is nothing to run.
class SyncAgent {
public:
    virtual ~SyncAgent() = default;

    // A second start does nothing.
    virtual void start() = 0;
    // Cancels the periodic pass and every watcher.
    virtual void stop() = 0;
};

extern const Provider<SyncAgent> syncAgentProvider;

} // namespace kestrova
