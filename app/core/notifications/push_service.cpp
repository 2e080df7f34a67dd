/*
 * Registers the provider of the inert push-messaging service.
 */
#include "core/notifications/push_service.h"

#include "platform/state/container.h"

namespace kestrova {

const Provider<FcmService> fcmServiceProvider{"fcmService", [](Container &) { return std::make_unique<FcmService>(); }};

} // namespace kestrova
