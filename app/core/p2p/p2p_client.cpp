/*
 * Registers the P2P client provider. It gives a shared library-backed client built from the
 * program directory and the cloud API base URL, or an empty handle under the UI test harness.
 */
#include "core/p2p/p2p_client.h"

#include "core/config/service_endpoints.h"
#include "core/p2p/ffi_p2p_client.h"
#include "core/p2p/p2p_ffi.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"

namespace kestrova {

// None under the UI test harness: tests install the client they need.
const Provider<P2PClientHandle> p2pClientProvider{"p2pClient", [](Container &) {
                                                      if (runningUnderUiTest())
                                                          return std::make_unique<P2PClientHandle>();
                                                      // The cloud API base URL is used as the signalling
                                                      // URL of every connect.
                                                      return std::make_unique<P2PClientHandle>(
                                                          std::make_shared<FfiP2PClient>(P2PFfi::programDirectory(),
                                                                                         cloudApiBaseUrl()));
                                                  }};

} // namespace kestrova
