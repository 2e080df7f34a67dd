/*
 * Gathers what the global redirect needs and tells the router when to run it again. The
 * constructor reads the sign-in gate, connection state and dashboard selection from the container
 * once and keeps references to them, and a change of any of them emits refreshNeeded. facts()
 * builds a fresh RedirectFacts on each call. Plain values are filled in directly, while the rest
 * are lambdas capturing this, so this object must outlive the facts it returns. The recovery
 * acknowledgement is subscribed to only the first time its lambda runs.
 */
#include "core/router/router_gate_inputs.h"

#include "core/connection/connection_manager.h"
#include "core/connection/connection_providers.h"
#include "core/connection/recovery_acknowledgement.h"
#include "core/discovery/local_nas_probe.h"
#include "core/identity/handoff_step.h"
#include "core/router/sign_in_gate.h"
#include "platform/state/container.h"

#include <QSignalBlocker>

#include <utility>

namespace kestrova {

RouterGateInputs::RouterGateInputs(Container &container)
    : _container(container),
      _signIn(container.read(signInGateProvider)),
      _connection(container.read(connectionStateProvider)),
      _selection(container.read(dashboardSelectedNasIdProvider)),
      _fullyAuthenticated(_signIn.isFullyAuthenticated())
{
    connect(&_signIn, &SignInGate::changed, this, &RouterGateInputs::onSignInChanged);
    connect(&_connection, &StateNotifierBase::changed, this, &RouterGateInputs::refreshNeeded);
    connect(&_selection, &StateNotifierBase::changed, this, &RouterGateInputs::refreshNeeded);
}

void RouterGateInputs::onSignInChanged()
{
    // Signing in or out forgets the dashboard's selection before the redirect runs.
    const bool fully = _signIn.isFullyAuthenticated();
    // std::exchange stores the new state and returns the old one, so the selection is cleared only
    // on a real flip between fully and not fully authenticated, not on every sign-in change.
    if (fully != std::exchange(_fullyAuthenticated, fully)) {
        // Blocks this object's signals while clearing, so the selection notifier's change,
        // forwarded to refreshNeeded, does not emit a second refresh before the one below.
        const QSignalBlocker quiet(this);
        _selection.set(QString());
    }
    emit refreshNeeded();
}

void RouterGateInputs::watchRecovery()
{
    // The first call sets the flag and connects; every later call sees true and returns, so the
    // connection is made once.
    if (std::exchange(_watchingRecovery, true))
        return;
    connect(&_container.read(recoveryAcknowledgedProvider), &StateNotifierBase::changed, this,
            &RouterGateInputs::refreshNeeded);
}

bool RouterGateInputs::selectionOnActiveNas()
{
    const QString selected = _selection.value();
    // An empty selection counts as being on the active NAS.
    if (selected.isEmpty())
        return true;
    const auto &profile = _container.read(connectionManagerProvider).profile();
    // With no active profile this also counts as a match; otherwise the selected id must equal the
    // profile's device id.
    return !profile || profile->deviceId == selected;
}

RedirectFacts RouterGateInputs::facts(const QString &topLocation)
{
    RedirectFacts facts;
    facts.topLocation = topLocation;
    facts.recoveryPresent = _connection.value().recovery.has_value();
    // Evaluated only when the redirect calls it, which is also when the acknowledgement starts
    // being watched.
    facts.recoveryAcknowledged = [this] {
        watchRecovery();
        return _container.read(recoveryAcknowledgedProvider).value();
    };
    facts.selectionOnActiveNas = [this] { return selectionOnActiveNas(); };
    facts.signInGate = [this](const QString &path) { return _signIn.redirectFor(path); };
    facts.fullyAuthenticated = _signIn.isFullyAuthenticated();
    facts.desktop = _container.read(isDesktopPlatformProvider);
    // Read only if the redirect calls this lambda, not when the facts are built.
    facts.takeHandoffStep = [this] { return _container.read(handoffStepHintProvider).take(); };
    return facts;
}

} // namespace kestrova
