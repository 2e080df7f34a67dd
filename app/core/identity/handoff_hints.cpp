/*
 * Provides the one-shot web hand-off hints. Each hint is built from an initial-value provider
 * whose value is empty here, so a take on it gives none unless start-up supplies a value.
 */
#include "core/identity/handoff_hints.h"

#include "platform/state/container.h"

namespace kestrova {

// An empty optional, so the step hint starts with nothing pending.
const Provider<std::optional<HandoffStep>> initialHandoffStepProvider{
    "initialHandoffStep", [](Container &) { return std::make_unique<std::optional<HandoffStep>>(); }};

const Provider<std::optional<QString>> initialNasHintProvider{
    "initialNasHint", [](Container &) { return std::make_unique<std::optional<QString>>(); }};

const Provider<HandoffStepHint> handoffStepHintProvider{"handoffStepHint", [](Container &c) {
    return std::make_unique<HandoffStepHint>(c.read(initialHandoffStepProvider));
}};

const Provider<NasHint> nasHintProvider{
    "nasHint", [](Container &c) { return std::make_unique<NasHint>(c.read(initialNasHintProvider)); }};

} // namespace kestrova
