/*
 * Provides the one-shot NAS host hint. The provider seeds a NasHint from the initial-hint
 * provider, and take hands out the held host and then clears it, so a second call gets none.
 */
#include "core/identity/nas_hint.h"

#include "platform/state/container.h"

namespace kestrova {

std::optional<QString> NasHint::take()
{
    std::optional<QString> host = value();
    set(std::nullopt);
    return host;
}

const Provider<std::optional<QString>> initialNasHintProvider{
    "initialNasHint", [](Container &) { return std::make_unique<std::optional<QString>>(); }};

const Provider<NasHint> nasHintProvider{
    "nasHint", [](Container &c) { return std::make_unique<NasHint>(c.read(initialNasHintProvider)); }};

} // namespace kestrova
