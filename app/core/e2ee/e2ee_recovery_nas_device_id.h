#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// The device id of the active NAS, which keys the cloud half of its phone
// recovery: none unless a cloud user is signed in and the token store names
// an active NAS.
using E2eeRecoveryNasDeviceId = std::function<QCoro::Task<std::optional<QString>>()>;

extern const Provider<E2eeRecoveryNasDeviceId> e2eeRecoveryNasDeviceIdProvider;

} // namespace kestrova
