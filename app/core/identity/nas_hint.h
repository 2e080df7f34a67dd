#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QString>

#include <optional>

namespace kestrova {

// The NAS host a web hand-off came from, used once after sign-in.
class NasHint : public StateNotifier<std::optional<QString>> {
public:
    using StateNotifier::StateNotifier;

    // The host, and none from then on.
    std::optional<QString> take();
};

// None unless the start-up overrides it (this build supplies none).
extern const Provider<std::optional<QString>> initialNasHintProvider;
extern const Provider<NasHint> nasHintProvider;

} // namespace kestrova
