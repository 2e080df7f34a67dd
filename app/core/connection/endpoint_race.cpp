/*
 * Picks a reachable address for a NAS by probing its candidate routes. Helpers turn a connection
 * profile into candidate URLs, and firstSuccessfulUrl probes a list concurrently, settling a
 * shared result on the first true answer or when the last probe ends. raceEndpoints builds a Race
 * that groups rungs into tiers by start delay, starts tier zero at once and arms one single-shot
 * timer per later tier. Each attempt reports to attemptEnded, which declares a winner, starts the
 * next tier early when nothing is in flight, or ends with no endpoint after the last tier.
 */
#include "core/connection/endpoint_race.h"

#include "platform/async/detach.h"
#include "platform/async/shared_result.h"
#include "platform/logging/ignore_failure.h"

#include <map>
#include <memory>

namespace kestrova {

using namespace std::chrono_literals;

// Each LAN address becomes a URL through lanUrl with the profile's single LAN port; an empty
// address list gives an empty list, which firstSuccessfulUrl answers with none at once.
QStringList lanUrls(const ConnectionProfile &profile)
{
    QStringList urls;
    for (const QString &address : profile.lan.ips)
        urls << lanUrl(address, profile.lan.port);
    return urls;
}

// A disabled, unhealthy or unnamed domain gives none, so the resolver skips that route without
// probing it.
std::optional<QString> customDomainUrl(const ConnectionProfile &profile)
{
    const auto &domain = profile.customDomain;
    if (domain.enabled && domain.healthy && !domain.domain.isEmpty())
        return QStringLiteral("https://") + domain.domain;
    return std::nullopt;
}

std::optional<QString> cloudflareUrl(const ConnectionProfile &profile)
{
    if (profile.cloudflare.enabled && profile.cloudflare.url.startsWith(QLatin1String("https://")))
        return profile.cloudflare.url;
    return std::nullopt;
}

// The probe call and its await are both inside the try, so an exception from either is logged and
// becomes false, and callers can treat every probe as a plain yes or no.
QCoro::Task<bool> probeAnswers(EndpointProbe probe, QString url)
{
    try {
        co_return co_await probe(std::move(url));
    } catch (...) {
        ignoreFailure(QStringLiteral("connection"), QStringLiteral("probing a NAS address"));
        co_return false;
    }
}

namespace {

// Shared by the detached probes of one firstSuccessfulUrl call: pending counts probes not yet
// finished, and result is settled at most once.
struct FirstUrlState {
    SharedResult<std::optional<QString>> result;
    qsizetype pending = 0;

    // The first settle wins, so the none from the last probe after a success, or a second true
    // answer, changes nothing.
    void settle(std::optional<QString> url)
    {
        if (!result.isDone())
            result.resolve(std::move(url));
    }
};

QCoro::Task<> probeOne(std::shared_ptr<FirstUrlState> state, EndpointProbe probe, QString url)
{
    const bool ok = co_await probeAnswers(std::move(probe), url);
    if (ok)
        state->settle(url);
    // Decremented after a possible success, so when the last probe is the one that answered, its
    // URL is settled before the none. Example: with three URLs all failing, pending goes 3, 2, 1,
    // 0 and the third probe settles none.
    if (--state->pending == 0)
        state->settle(std::nullopt);
}

} // namespace

// The coroutine only waits for the shared result, so it returns as soon as one probe answers true
// while the other probes run to their end.
QCoro::Task<std::optional<QString>> firstSuccessfulUrl(QStringList urls, EndpointProbe probe)
{
    if (urls.isEmpty())
        co_return std::nullopt;
    auto state = std::make_shared<FirstUrlState>();
    // Set to the full count before any probe is started, so a probe that ends during detach cannot
    // reach zero and settle none early.
    state->pending = urls.size();
    for (const QString &url : urls)
        detach(probeOne(state, probe, url), nullptr, QStringLiteral("connection"));
    co_await Completion::wait(state->result.completion());
    co_return state->result.get();
}

// Origin and LAN start at 0 ms, custom domain and direct at 300 ms, and the tunnel, like any rung
// not listed, at 600 ms.
std::chrono::milliseconds raceStartDelay(ConnRung rung)
{
    switch (rung) {
    case ConnRung::origin:
    case ConnRung::lan:
        return 0ms;
    case ConnRung::customDomain:
    case ConnRung::p2pDirect:
        return 300ms;
    case ConnRung::cloudflare:
        break;
    }
    return 600ms;
}

namespace {

// One race: its tiers, the timers that start them, and the bookkeeping of the
// attempts in flight. Kept alive by the race's coroutine and by each attempt.
class Race : public std::enable_shared_from_this<Race> {
public:
    Race(Clock &clock, EndpointProbe probe, ConnectionProfile profile, std::optional<QString> origin)
        : _clock(clock), _probe(std::move(probe)), _profile(std::move(profile)), _origin(std::move(origin))
    {
    }

    // The std::map orders tiers by ascending delay, and tier 0 starts at once whatever its delay.
    // Example: customDomain and cloudflare give tiers {300 ms} and {600 ms}; the first starts
    // immediately and the second's timer fires 600 ms after begin.
    void begin(const std::vector<ConnRung> &candidates)
    {
        std::map<std::chrono::milliseconds, std::vector<ConnRung>> byDelay;
        for (ConnRung rung : candidates)
            byDelay[raceStartDelay(rung)].push_back(rung);
        for (auto &[delay, rungs] : byDelay)
            _tiers.push_back({delay, std::move(rungs)});

        // Tier 0 needs no timer; the timers are owned by the Race through _timers, which is why
        // the lambda can capture this.
        for (std::size_t index = 1; index < _tiers.size(); ++index) {
            auto timer = _clock.createTimer();
            timer->setSingleShot(true);
            QObject::connect(timer.get(), &Timer::timeout, timer.get(), [this, index] { startTier(index); });
            timer->start(_tiers[index].delay);
            _timers.push_back(std::move(timer));
        }
        startTier(0);
    }

    SharedResult<RaceOutcome> outcome;

private:
    struct Tier {
        std::chrono::milliseconds delay;
        std::vector<ConnRung> rungs;
    };

    // Ignores a tier already started, an index past the end and any call after the race is
    // decided, so a timer firing for a tier started early does nothing. _inFlight is raised for
    // the whole tier before any attempt starts, so an attempt ending at once cannot see zero in
    // flight while siblings are still to start.
    void startTier(std::size_t index)
    {
        if (index < _nextTier || index >= _tiers.size() || outcome.isDone())
            return;
        _nextTier = index + 1;
        _inFlight += _tiers[index].rungs.size();
        for (ConnRung rung : _tiers[index].rungs)
            detach(attempt(shared_from_this(), rung), nullptr, QStringLiteral("connection"));
    }

    // Holding a shared_ptr keeps the Race alive while this attempt runs; an exception counts as no
    // endpoint, and attemptEnded runs for every attempt, keeping _inFlight balanced.
    static QCoro::Task<> attempt(std::shared_ptr<Race> self, ConnRung rung)
    {
        std::optional<ResolvedEndpoint> endpoint;
        try {
            endpoint = co_await self->attemptRung(rung);
        } catch (...) {
            ignoreFailure(QStringLiteral("connection"), QStringLiteral("trying a route to the NAS"));
            endpoint.reset();
        }
        self->attemptEnded(std::move(endpoint));
    }

    QCoro::Task<std::optional<ResolvedEndpoint>> attemptRung(ConnRung rung)
    {
        // Flags of the blocks were checked by eligibility; they are not tested again.
        if (rung == ConnRung::lan) {
            const std::optional<QString> url = co_await firstSuccessfulUrl(lanUrls(_profile), _probe);
            if (!url)
                co_return std::nullopt;
            co_return ResolvedEndpoint{*url, ConnTransport::lan};
        }
        const std::optional<ResolvedEndpoint> candidate = candidateOf(rung);
        if (!candidate) // direct sessions are dialled by the caller, never raced
            co_return std::nullopt;
        const bool answered = co_await probeAnswers(_probe, candidate->url);
        if (!answered)
            co_return std::nullopt;
        co_return ResolvedEndpoint(*candidate);
    }

    std::optional<ResolvedEndpoint> candidateOf(ConnRung rung) const
    {
        switch (rung) {
        case ConnRung::origin:
            return ResolvedEndpoint{_origin.value_or(QString()), ConnTransport::origin};
        case ConnRung::customDomain:
            return ResolvedEndpoint{QStringLiteral("https://") + _profile.customDomain.domain,
                                    ConnTransport::customDomain};
        case ConnRung::cloudflare:
            return ResolvedEndpoint{_profile.cloudflare.url, ConnTransport::cloudflare};
        case ConnRung::lan:
        case ConnRung::p2pDirect:
            break;
        }
        return std::nullopt;
    }

    // A success decides the race unless already decided, whatever its tier. A failure matters only
    // when it was the last attempt in flight: the next unstarted tier starts early, or the race
    // ends with no winner. Example: tiers {lan} and {customDomain}; LAN failing at 80 ms starts
    // customDomain at 80 ms, not 300 ms.
    void attemptEnded(std::optional<ResolvedEndpoint> endpoint)
    {
        --_inFlight;
        if (endpoint) {
            if (!outcome.isDone())
                decide(std::move(endpoint));
            return;
        }
        if (_inFlight > 0 || outcome.isDone())
            return;
        if (_nextTier < _tiers.size())
            startTier(_nextTier); // its timer finds it started and does nothing
        else
            decide(std::nullopt);
    }

    // Stopping the timers keeps later tiers from starting; running attempts end on their own.
    void decide(std::optional<ResolvedEndpoint> winner)
    {
        for (auto &timer : _timers)
            timer->stop();
        outcome.resolve(RaceOutcome{std::move(winner)});
    }

    Clock &_clock;
    EndpointProbe _probe;
    ConnectionProfile _profile;
    std::optional<QString> _origin;
    std::vector<Tier> _tiers;
    std::vector<std::unique_ptr<Timer>> _timers;
    std::size_t _nextTier = 0;
    std::size_t _inFlight = 0;
};

} // namespace

// With no candidates the default RaceOutcome is returned at once and no Race is built.
QCoro::Task<RaceOutcome> raceEndpoints(Clock &clock, EndpointProbe probe, ConnectionProfile profile,
                                       std::vector<ConnRung> candidates, std::optional<QString> servingOrigin)
{
    if (candidates.empty())
        co_return RaceOutcome{};
    auto race = std::make_shared<Race>(clock, std::move(probe), std::move(profile), std::move(servingOrigin));
    race->begin(candidates);
    co_await Completion::wait(race->outcome.completion());
    co_return race->outcome.get();
}

} // namespace kestrova
