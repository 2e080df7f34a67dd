/*
 * Calls raise on an integer notifier whenever the network seems to change. One source is
 * connectivity reports, followed after an initial check, whose sorted kinds differ from the last
 * ones. The other is a five-second timer that raises when an address appears that the last
 * snapshot lacked. The address snapshot is taken at construction and again after each raise.
 * Polling is skipped while the last kinds are all mobile or none.
 */
#include "core/device/network_identity.h"

#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr auto pollInterval = 5s;

// Sorting makes two reports compare equal whatever the order of their kinds.
ConnectivityKinds sorted(ConnectivityKinds kinds)
{
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

} // namespace

NetworkIdentity::NetworkIdentity(Clock &clock, ConnectivityCheck check, ConnectivityChanges &changes,
                                 LocalAddressList addresses)
    : StateNotifier<int>(0), _clock(clock), _changes(changes), _addresses(std::move(addresses))
{
    detach(followLinkKinds(std::move(check)), this, QStringLiteral("device"));
    // The snapshot is taken before the timer starts, so the first poll compares against the
    // addresses at construction.
    _lastAddresses = _addresses();
    _poll = _clock.createTimer();
    connect(_poll.get(), &Timer::timeout, this, &NetworkIdentity::poll);
    _poll->start(std::chrono::duration_cast<std::chrono::milliseconds>(pollInterval));
}

// Disposal: the timer and the subscription end with the object, and a check
// still under way sees it gone.
NetworkIdentity::~NetworkIdentity() = default;

QCoro::Task<> NetworkIdentity::followLinkKinds(ConnectivityCheck check)
{
    QPointer self(this);
    try {
        const ConnectivityKinds kinds = co_await check();
        if (!self)
            co_return;
        _lastKinds = sorted(kinds);
        // Reports are followed only after a successful first check. Until then _lastKinds stays
        // empty, and polling runs.
        connect(&_changes, &ConnectivityChanges::reported, this, &NetworkIdentity::onReport);
    } catch (...) {
        ignoreFailure(QStringLiteral("device"), QStringLiteral("checking the link kinds"));
    }
}

void NetworkIdentity::onReport(ConnectivityKinds kinds)
{
    kinds = sorted(std::move(kinds));
    if (kinds == _lastKinds)
        return;
    _lastKinds = kinds;
    // The snapshot is refreshed after raise, so addresses that came with this change do not raise
    // again on the next poll.
    raise();
    _lastAddresses = _addresses();
}

void NetworkIdentity::poll()
{
    // An empty kind list counts as unknown rather than mobile-only, so polling goes on.
    const bool onlyMobileOrNone =
        !_lastKinds.isEmpty() && std::all_of(_lastKinds.begin(), _lastKinds.end(), [](ConnectivityKind kind) {
            return kind == ConnectivityKind::mobile || kind == ConnectivityKind::none;
        });
    if (onlyMobileOrNone)
        return;
    const QStringList current = _addresses();
    const bool gained = std::any_of(current.begin(), current.end(),
                                    [this](const QString &address) { return !_lastAddresses.contains(address); });
    if (!gained)
        return;
    _lastAddresses = current;
    raise();
}

const Provider<NetworkIdentity> networkIdentityProvider{"networkIdentity", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    ConnectivityChanges &changes = c.read(connectivityChangesProvider);
    return std::make_unique<NetworkIdentity>(clock, c.read(connectivityCheckProvider), changes,
                                             c.read(localIPv4AddressesProvider));
}};

} // namespace kestrova
