/*
 * Names hand-off steps for the "next" query parameter. It also provides the one-shot step hint,
 * which starts empty because its initial provider gives no step.
 */
#include "core/identity/handoff_step.h"

#include "platform/state/container.h"

namespace kestrova {

QString handoffStepWireName(HandoffStep step)
{
    // Any step other than e2eeRecovery maps to "delete-account".
    return step == HandoffStep::e2eeRecovery ? QStringLiteral("e2ee-recovery") : QStringLiteral("delete-account");
}

const Provider<std::optional<HandoffStep>> initialHandoffStepProvider{
    "initialHandoffStep", [](Container &) { return std::make_unique<std::optional<HandoffStep>>(); }};

const Provider<HandoffStepHint> handoffStepHintProvider{"handoffStepHint", [](Container &c) {
    return std::make_unique<HandoffStepHint>(c.read(initialHandoffStepProvider));
}};

} // namespace kestrova
