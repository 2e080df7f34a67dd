#pragma once

#include "platform/json/json.h"
#include "platform/state/container.h"

namespace kestrova {

// What the event stream hands to the NAS software-update controller; the
// controller provides it.
class RealtimeUpdateController {
public:
    virtual ~RealtimeUpdateController() = default;
    // An "update:" event.
    virtual void ingest(const Json &event) = 0;
};

// Inert until the update controller provides itself.
extern const Provider<RealtimeUpdateController> realtimeUpdateControllerProvider;

} // namespace kestrova
