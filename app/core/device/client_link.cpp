/*
 * Turns connectivity reports into a ClientLink and offers it in two ways. One is a one-shot check
 * that calls the reporter and maps the result. The other is a notifier that maps the reporter's
 * latest report again on every changed signal. Both read the single reporter from
 * connectivityStreamProvider: the sysfs reporter on Linux and the Qt network-information reporter
 * elsewhere. Failures and missing reports map to other, never to none.
 */
#include "core/device/client_link.h"

#include "core/device/sysfs_connectivity_reporter.h"

#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"
#include "platform/network/network_information_reporter.h"
#include "platform/state/container.h"

namespace kestrova {

ClientLink clientLinkFromResults(const ConnectivityKinds &kinds)
{
    if (kinds.contains(ConnectivityKind::wifi))
        return ClientLink::wifi;
    if (kinds.contains(ConnectivityKind::ethernet))
        return ClientLink::ethernet;
    // Only kinds other than Wi-Fi and Ethernet reach this loop. For example, {none, mobile} gives
    // other and {none} gives none.
    for (ConnectivityKind kind : kinds) {
        if (kind != ConnectivityKind::none)
            return ClientLink::other;
    }
    return ClientLink::none;
}

ClientLink checkClientLink(ConnectivityReporter &reporter)
{
    try {
        return clientLinkFromResults(reporter.check());
    } catch (...) {
        ignoreFailure(QStringLiteral("device"), QStringLiteral("checking the network link"));
        // A failed check answers other, so it is never read as having no link.
        return ClientLink::other;
    }
}

const Provider<ClientLinkCheck> clientLinkCheckProvider{"clientLinkCheck", [](Container &c) {
    // Under the UI test environment this provider does not read the reporter at all.
    if (runningUnderUiTest())
        return std::make_unique<ClientLinkCheck>([] { return ClientLink::other; });
    ConnectivityReporter &reporter = c.read(connectivityStreamProvider);
    return std::make_unique<ClientLinkCheck>([&reporter] { return checkClientLink(reporter); });
}};

const Provider<ConnectivityReporter> connectivityStreamProvider{
    "connectivityStream", [](Container &c) -> std::unique_ptr<ConnectivityReporter> {
#ifdef Q_OS_LINUX
        // The kernel's view of the interfaces: Qt's backend needs NetworkManager.
        return std::make_unique<SysfsConnectivityReporter>(c.read(clockProvider));
#else
        Q_UNUSED(c);
        return std::make_unique<NetworkInformationReporter>();
#endif
    }};

namespace {

ClientLink linkOf(const ConnectivityReporter &reporter)
{
    // A failed stream or the absence of any report gives other instead of mapping nothing.
    if (reporter.streamFailed() || !reporter.latest())
        return ClientLink::other;
    return clientLinkFromResults(*reporter.latest());
}

} // namespace

const Provider<StateNotifier<ClientLink>> clientLinkProvider{"clientLink", [](Container &c) {
    ConnectivityReporter &reporter = c.read(connectivityStreamProvider);
    // The notifier starts from the current report, so its value is right before the first signal
    // arrives.
    auto link = std::make_unique<StateNotifier<ClientLink>>(linkOf(reporter));
    // The reporter was created first, so it outlives the notifier.
    QObject::connect(&reporter, &ConnectivityReporter::changed, link.get(),
                     [&reporter, notifier = link.get()] { notifier->set(linkOf(reporter)); });
    // The notifier is the connection's context object, so the connection is dropped when the
    // notifier is destroyed.
    return link;
}};

} // namespace kestrova
