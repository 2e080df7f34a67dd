#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <optional>
#include <utility>

namespace kestrova {

// The step to continue with after a sign-in handed over from the web.
enum class HandoffStep { e2eeRecovery, deleteAccount };

// The name sent as "next" in the phone-step hand-off address.
QString handoffStepWireName(HandoffStep step);

// Holds the step once; taking it clears it.
class HandoffStepHint {
public:
    explicit HandoffStepHint(std::optional<HandoffStep> step) : _step(step) {}

    std::optional<HandoffStep> take() { return std::exchange(_step, std::nullopt); }

private:
    std::optional<HandoffStep> _step;
};

// None unless the start-up overrides it (this build supplies none).
extern const Provider<std::optional<HandoffStep>> initialHandoffStepProvider;
extern const Provider<HandoffStepHint> handoffStepHintProvider;

} // namespace kestrova
