/*
 * Sets the human check before SMS code requests to never required.
 */
#include "core/identity/human_check_gate.h"

#include "platform/state/container.h"

namespace kestrova {

const Provider<bool> humanCheckRequiredProvider{"humanCheckRequired",
                                                [](Container &) { return std::make_unique<bool>(false); }};

} // namespace kestrova
