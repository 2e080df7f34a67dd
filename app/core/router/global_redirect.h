#pragma once

#include "core/identity/handoff_step.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// Locations that show a file handed to this computer: "/open/local/…" and the
// viewers of a local item ("/media/viewer/local:0a1b").
bool isLocalFileRoute(const QString &path);

// What the global redirect looks at. Reading the recovery state can be costly,
// so the recovery gate reads it only when a recovery is present.
struct RedirectFacts {
    // The whole location of the page on top of the root navigator.
    QString topLocation;
    bool recoveryPresent = false;
    // Read only while a recovery is present.
    std::function<bool()> recoveryAcknowledged;
    // The dashboard's selection is empty, or there is no active NAS, or it is the active NAS.
    std::function<bool()> selectionOnActiveNas;
    // The sign-in gate for a path (see resolveAuthRedirect).
    std::function<std::optional<QString>(const QString &path)> signInGate;
    bool fullyAuthenticated = false;
    bool desktop = true;
    // Takes (and so clears) the step a web hand-off asked to continue with.
    std::function<std::optional<HandoffStep>()> takeHandoffStep;
};

// Where a navigation to `location` has to go instead, or none to stay. The
// first rule that answers wins.
std::optional<QString> globalRedirect(const RedirectFacts &facts, const QString &location);

} // namespace kestrova
