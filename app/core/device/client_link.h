#pragma once

#include "platform/network/connectivity_reporter.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <functional>

namespace kestrova {

// The kind of network link this computer has.
enum class ClientLink { wifi, ethernet, other, none };

// Wi-Fi wins over Ethernet, either over any other link; an empty report or one
// of no connectivity only is `none`.
ClientLink clientLinkFromResults(const ConnectivityKinds &kinds);
// Asks the reporter once; a failure gives `other`.
ClientLink checkClientLink(ConnectivityReporter &reporter);

using ClientLinkCheck = std::function<ClientLink()>;

// The one-shot link check; under the automated-test environment it answers
// `other` without asking the platform.
extern const Provider<ClientLinkCheck> clientLinkCheckProvider;
// The shared reporter whose `changed` signal is the stream of connectivity changes.
extern const Provider<ConnectivityReporter> connectivityStreamProvider;
// The current link from the stream's latest report; `other` before the first
// report and after the stream failed.
extern const Provider<StateNotifier<ClientLink>> clientLinkProvider;

} // namespace kestrova
