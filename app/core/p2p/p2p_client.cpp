#include "core/p2p/p2p_client.h"

#include "platform/state/container.h"

namespace kestrova {

const Provider<P2PClientHandle> p2pClientProvider{
    "p2pClient", [](Container &) { return std::make_unique<P2PClientHandle>(); }};

} // namespace kestrova
