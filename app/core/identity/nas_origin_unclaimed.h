#pragma once

#include "core/http/http_client.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

class Clock;

// Whether the NAS at `origin` says it is unclaimed ("/api/v1/device/claim-info",
// no sign-in, at most 5 s). Every failure answers false.
QCoro::Task<bool> fetchNasOriginUnclaimed(Clock &clock, QString origin, std::shared_ptr<HttpClient> client = {});

// Whether the NAS the application was served from is unclaimed; false when
// it was not served from a NAS (always, in this build).
using NasOriginUnclaimedCheck = std::function<QCoro::Task<bool>()>;
extern const Provider<NasOriginUnclaimedCheck> nasOriginUnclaimedProvider;

} // namespace kestrova
