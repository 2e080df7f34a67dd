#pragma once

#include "core/router/global_redirect.h"

namespace kestrova::testing {

// Redirect facts under which every location is admitted: for tests of what a
// page does, not of the sign-in gate.
inline RedirectFacts admittingRedirectFacts(const QString &topLocation)
{
    RedirectFacts facts;
    facts.topLocation = topLocation;
    facts.recoveryAcknowledged = [] { return false; };
    facts.selectionOnActiveNas = [] { return true; };
    facts.signInGate = [](const QString &) { return std::nullopt; };
    facts.fullyAuthenticated = true;
    facts.takeHandoffStep = [] { return std::nullopt; };
    return facts;
}

} // namespace kestrova::testing
