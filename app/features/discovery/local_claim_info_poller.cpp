/*
 * Drives the poll with one single-shot timer: each timeout runs load, which fetches once,
 * publishes a state and either arms the timer again or leaves it stopped. Misses are counted
 * across loads and reset by any answer. readLocalClaimInfo is the real fetch, which the provider
 * builds over the container's port notifier, clock and local HTTP client.
 */
#include "features/discovery/local_claim_info_poller.h"

#include "core/discovery/local_nas_port_notifier.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/nas_probes.h"
#include "platform/async/detach.h"
#include "platform/environment/test_environment.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {

LocalClaimInfoPoller::LocalClaimInfoPoller(Clock &clock, LocalClaimInfoFetch fetch,
                                           StateNotifier<NasConnectionState> &connection)
    : _fetch(std::move(fetch)), _connection(connection), _timer(clock.createTimer())
{
    // Single-shot, so each load picks the next delay itself from what it saw.
    _timer->setSingleShot(true);
    connect(_timer.get(), &Timer::timeout, this, [this] { detach(load(), this, QStringLiteral("discovery")); });
    // A zero delay still goes through the timer, so the first fetch starts from the event loop
    // after construction rather than inside it.
    loadIn(std::chrono::milliseconds(0));
}

LocalClaimInfoPoller::~LocalClaimInfoPoller() = default;

void LocalClaimInfoPoller::loadIn(std::chrono::milliseconds delay)
{
    // Stopping first restarts the countdown from now, e.g. a pending 10 s wait replaced by a 2 s
    // one fires in 2 s.
    _timer->stop();
    _timer->start(delay);
}

LocalClaimInfo LocalClaimInfoPoller::madeHere(const QString &status)
{
    LocalClaimInfo info;
    info.status = status;
    return info;
}

QCoro::Task<> LocalClaimInfoPoller::load()
{
    QPointer self(this);
    const std::optional<LocalClaimInfo> info = co_await _fetch();
    if (!self)
        co_return;
    _timer->stop();
    if (info) {
        _misses = 0;
        set(info);
        // An answer other than unclaimed leaves the timer stopped, which ends the polling.
        if (info->isUnclaimed())
            loadIn(slowPoll);
        co_return;
    }
    const std::optional<LocalClaimInfo> &shown = value();
    // A failed fetch after a settled answer such as claimed keeps that answer on show and retries
    // slowly; only an unknown, starting, unreachable or degraded state counts the miss.
    const bool unsettled = !shown || shown->isStarting() || shown->isUnreachable() || shown->isDegraded();
    if (!unsettled) {
        loadIn(slowPoll);
        co_return;
    }
    ++_misses;
    // While the active NAS reports a recovery the service shows degraded and polls slowly,
    // whatever the miss count.
    if (_connection.value().recovery) {
        set(madeHere(QStringLiteral("degraded")));
        loadIn(slowPoll);
        co_return;
    }
    set(madeHere(_misses < missesUntilUnreachable ? QStringLiteral("starting") : QStringLiteral("unreachable")));
    loadIn(fastPoll);
}

QCoro::Task<std::optional<LocalClaimInfo>> readLocalClaimInfo(LocalNasPortNotifier &notifier, Clock &clock,
                                                              HttpClientPtr client)
{
    // The remembered port is read only after the notifier has restored it.
    co_await notifier.restored();
    if (const std::optional<int> port = notifier.port()) {
        const LocalClaimInfoResult known = co_await fetchLocalClaimInfo(clock, localNasBaseUrlFor(port), client);
        // A port that answered at all ends here, even with no info; only a port that gave no
        // answer leads to a new search.
        if (known.answered)
            co_return known.info;
    }
    const std::optional<NasDevice> found = co_await probeAndRememberLocalNas(notifier, clock, client);
    if (!found)
        co_return std::nullopt;
    const LocalClaimInfoResult result = co_await fetchLocalClaimInfo(clock, localNasBaseUrlFor(found->port), client);
    co_return result.info;
}

const Provider<LocalClaimInfoFetch> localClaimInfoFetcherProvider{"localClaimInfoFetcher", [](Container &c) {
    // Under UI tests every fetch gives none without making a request.
    if (runningUnderUiTest())
        return std::make_unique<LocalClaimInfoFetch>([]() -> QCoro::Task<std::optional<LocalClaimInfo>> {
            co_return std::nullopt;
        });
    LocalNasPortNotifier &notifier = c.read(localNasPortProvider);
    Clock &clock = c.read(clockProvider);
    const HttpClientPtr client = c.read(localNasHttpClientProvider);
    return std::make_unique<LocalClaimInfoFetch>(
        [&notifier, &clock, client] { return readLocalClaimInfo(notifier, clock, client); });
}};

} // namespace kestrova
