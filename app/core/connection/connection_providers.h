#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

// Why the last check did not try a direct connection; none when it did.
inline const Provider<StateNotifier<std::optional<QString>>> p2pSkipReasonProvider{
    "p2pSkipReason", [](Container &) { return std::make_unique<StateNotifier<std::optional<QString>>>(); }};

// The device id of the NAS selected on the dashboard; empty when none is.
inline const Provider<StateNotifier<QString>> dashboardSelectedNasIdProvider{
    "dashboardSelectedNasId", [](Container &) { return std::make_unique<StateNotifier<QString>>(); }};

} // namespace kestrova
