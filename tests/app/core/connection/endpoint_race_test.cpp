/*
 * Tests endpoint selection on a virtual clock: a staggered race of route tiers, a probe of several
 * URLs at once, a resolver that tries routes one after another and dials last, and the URL
 * builders for each route. ScriptedProbe answers each URL after a scripted delay and records when
 * each probe started, measured from the clock's reading when the ScriptedProbe was made. record
 * awaits a task and notes both its value and the virtual time it finished, so each test checks the
 * winner and when it was decided. Profiles come from profileWith, and each test advances the clock
 * far enough for every finite scripted answer.
 */
#include "core/connection/endpoint_race.h"
#include "core/connection/endpoint_resolver.h"
#include "core/discovery/nas_probes.h"
#include "platform/state/container.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

// Answers per URL after a virtual delay; records when each probe started.
class ScriptedProbe {
public:
    // yes answers true, no answers false, fail throws, and never waits 24 h before its delay and
    // then answers false.
    enum class Kind { yes, no, fail, never };
    struct Reply {
        std::chrono::milliseconds after{0};
        Kind kind = Kind::no;
    };

    // _start is the clock reading at construction; starts and sinceStart are both measured from
    // it.
    explicit ScriptedProbe(VirtualClock &clock) : _clock(clock), _start(clock.now()) {}

    // A later call for the same URL replaces the earlier reply.
    void on(const QString &url, Reply reply) { _replies[url] = reply; }

    EndpointProbe probe()
    {
        return [this](QString url) -> QCoro::Task<bool> {
            // Recorded on entry, before any delay, so it gives the time the code under test
            // launched the probe; probing the same URL again overwrites it.
            starts[url] = std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now() - _start);
            // A URL with no script answers false at once.
            const Reply reply = _replies.contains(url) ? _replies[url] : Reply{0ms, Kind::no};
            if (reply.kind == Kind::never)
                co_await _clock.sleep(std::chrono::hours(24));
            co_await _clock.sleep(reply.after);
            if (reply.kind == Kind::fail)
                throw std::runtime_error("connection refused");
            co_return reply.kind == Kind::yes;
        };
    }

    std::chrono::milliseconds sinceStart() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now() - _start);
    }

    std::map<QString, std::chrono::milliseconds> starts;

private:
    VirtualClock &_clock;
    Timestamp _start;
    std::map<QString, Reply> _replies;
};

// value stays empty until the awaited task returns, and at holds the virtual time when it did.
template <class T>
struct Finished {
    std::optional<T> value;
    std::optional<std::chrono::milliseconds> at;
};

template <class T>
QCoro::Task<> record(QCoro::Task<T> task, Finished<T> &into, const ScriptedProbe &probe)
{
    // Tests do not await the returned task; they advance the clock and then read into.
    into.value = co_await std::move(task);
    into.at = probe.sinceStart();
}

// The custom domain is marked healthy exactly when it is enabled, and the tunnel is enabled only
// for a nonempty tunnelUrl.
ConnectionProfile profileWith(QStringList ips, bool domain, QString tunnelUrl = QStringLiteral("https://t.example"))
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-1");
    profile.lan.ips = std::move(ips);
    profile.lan.port = 7070;
    profile.customDomain.domain = QStringLiteral("nas.example");
    profile.customDomain.enabled = domain;
    profile.customDomain.healthy = domain;
    profile.cloudflare.enabled = !tunnelUrl.isEmpty();
    profile.cloudflare.url = tunnelUrl;
    return profile;
}

// The URLs the builders make from profileWith: the LAN addresses on port 7070, the custom domain
// over https, and the default tunnel.
const QString lanA = QStringLiteral("http://10.0.0.2:7070");
const QString lanB = QStringLiteral("http://10.0.0.3:7070");
const QString domainUrl = QStringLiteral("https://nas.example");
const QString tunnelUrl = QStringLiteral("https://t.example");

struct RaceCase {
    const char *name;
    std::vector<ConnRung> candidates;
    std::map<QString, ScriptedProbe::Reply> replies;
    std::optional<ResolvedEndpoint> winner;
    // Virtual time, measured from the probe's start, at which the race returned.
    std::chrono::milliseconds decidedAt;
    std::map<QString, std::chrono::milliseconds> starts; // only these URLs are probed
};

TEST(EndpointRaceTest, TiersWinnersAndEarlyStarts)
{
    using K = ScriptedProbe::Kind;
    using R = ConnRung;
    // As the cases expect, the custom-domain tier starts at 300 ms and the tunnel tier at 600 ms,
    // and a tier starts earlier once every probe before it has failed; in the fifth case LAN is
    // done failing by 20 ms, the domain starts then and answers false at 25 ms, and the tunnel
    // starts at 25 ms and throws at 30 ms, which decides the race at 30 ms with no winner.
    const std::vector<RaceCase> cases = {
        {"LAN answers before the custom domain's tier starts",
         {R::lan, R::customDomain, R::cloudflare},
         {{lanA, {100ms, K::yes}}},
         ResolvedEndpoint{lanA, ConnTransport::lan},
         100ms,
         {{lanA, 0ms}}},
        {"every LAN probe failing at 100 ms starts the custom domain at 100 ms",
         {R::lan, R::customDomain},
         {{lanA, {100ms, K::no}}, {lanB, {60ms, K::fail}}, {domainUrl, {50ms, K::yes}}},
         ResolvedEndpoint{domainUrl, ConnTransport::customDomain},
         150ms,
         {{lanA, 0ms}, {lanB, 0ms}, {domainUrl, 100ms}}},
        {"a LAN address answering at 500 ms loses to a custom domain that answered at 400 ms",
         {R::lan, R::customDomain},
         {{lanA, {500ms, K::yes}}, {domainUrl, {100ms, K::yes}}},
         ResolvedEndpoint{domainUrl, ConnTransport::customDomain},
         400ms,
         {{lanA, 0ms}, {domainUrl, 300ms}}},
        {"the tunnel tier waits for its 600 ms while the custom domain is still in flight",
         {R::lan, R::customDomain, R::cloudflare},
         {{lanA, {10ms, K::fail}}, {lanB, {10ms, K::no}}, {domainUrl, {2000ms, K::yes}}, {tunnelUrl, {100ms, K::yes}}},
         ResolvedEndpoint{tunnelUrl, ConnTransport::cloudflare},
         700ms,
         {{lanA, 0ms}, {lanB, 0ms}, {domainUrl, 10ms}, {tunnelUrl, 600ms}}},
        {"every candidate failing decides at once without waiting for timers",
         {R::lan, R::customDomain, R::cloudflare},
         {{lanA, {10ms, K::no}}, {lanB, {20ms, K::fail}}, {domainUrl, {5ms, K::no}}, {tunnelUrl, {5ms, K::fail}}},
         std::nullopt,
         30ms,
         {{lanA, 0ms}, {lanB, 0ms}, {domainUrl, 20ms}, {tunnelUrl, 25ms}}},
        {"the first tier starts at once whatever its delay",
         {R::customDomain, R::cloudflare},
         {{domainUrl, {0ms, K::never}}, {tunnelUrl, {0ms, K::yes}}},
         ResolvedEndpoint{tunnelUrl, ConnTransport::cloudflare},
         600ms,
         {{domainUrl, 0ms}, {tunnelUrl, 600ms}}},
        {"a direct candidate gives no endpoint", {R::p2pDirect}, {}, std::nullopt, 0ms, {}},
        {"no candidates: no winner at once", {}, {}, std::nullopt, 0ms, {}},
    };
    for (const RaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        ScriptedProbe probe(clock);
        for (const auto &[url, reply] : c.replies)
            probe.on(url, reply);
        // Two LAN addresses, an enabled and healthy custom domain, and the default https tunnel.
        const auto profile = profileWith({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}, true);
        // Only the first LAN address matters in most cases; the second stays silent.
        if (!c.replies.contains(lanB))
            probe.on(lanB, {0ms, K::never});
        Finished<RaceOutcome> finished;
        // In the third case lanA would answer at 500 ms, but the domain tier starts at 300 ms and
        // answers 100 ms later, so the race decides for the domain at 400 ms.
        record(raceEndpoints(clock, probe.probe(), profile, c.candidates, std::nullopt), finished, probe);
        // 5 s covers every finite scripted delay; probes scripted as never are still waiting.
        clock.advance(5s);
        ASSERT_TRUE(finished.value);
        EXPECT_EQ(finished.value->winner, c.winner);
        EXPECT_EQ(finished.at, c.decidedAt);
        // lanB is probed in every case, but it is left out of the comparison when the case does
        // not list it.
        auto starts = probe.starts;
        if (!c.starts.contains(lanB))
            starts.erase(lanB);
        EXPECT_EQ(starts, c.starts);
        clock.advance(std::chrono::hours(25)); // lets the silent probes end
    }
}

TEST(EndpointRaceTest, TimersAreCancelledOnceDecided)
{
    VirtualClock clock;
    ScriptedProbe probe(clock);
    probe.on(lanA, {10ms, ScriptedProbe::Kind::yes});
    Finished<RaceOutcome> finished;
    record(raceEndpoints(clock, probe.probe(), profileWith({QStringLiteral("10.0.0.2")}, true),
                         {ConnRung::lan, ConnRung::customDomain, ConnRung::cloudflare}, std::nullopt),
           finished, probe);
    // LAN wins at 10 ms; the check below shows the later tiers' timers were cancelled rather than
    // left to fire.
    clock.advance(10ms);
    ASSERT_TRUE(finished.value);
    EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST(EndpointRaceTest, OriginTakesPartFirst)
{
    VirtualClock clock;
    ScriptedProbe probe(clock);
    const QString origin = QStringLiteral("https://web.example");
    probe.on(origin, {5ms, ScriptedProbe::Kind::yes});
    Finished<RaceOutcome> finished;
    // With the origin listed first, it answers at 5 ms, before the custom-domain tier would start,
    // so the domain is never probed.
    record(raceEndpoints(clock, probe.probe(), profileWith({}, true), {ConnRung::origin, ConnRung::customDomain}, origin),
           finished, probe);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_EQ(finished.value->winner, (ResolvedEndpoint{origin, ConnTransport::origin}));
    EXPECT_FALSE(probe.starts.contains(domainUrl));
}

TEST(FirstSuccessfulUrlTest, FirstTrueInTimeWins)
{
    using K = ScriptedProbe::Kind;
    struct Case {
        const char *name;
        QStringList urls;
        std::map<QString, ScriptedProbe::Reply> replies;
        std::optional<QString> result;
    };
    // A false or a throw does not end the search; only a true counts, the earliest true in time
    // wins, and with no true the result is empty.
    const std::vector<Case> cases = {
        {"no URLs", {}, {}, std::nullopt},
        {"one probe that throws", {lanA}, {{lanA, {0ms, K::fail}}}, std::nullopt},
        {"the second answering first wins", {lanA, lanB}, {{lanA, {20ms, K::yes}}, {lanB, {10ms, K::yes}}}, lanB},
        {"false and a failure", {lanA, lanB}, {{lanA, {20ms, K::no}}, {lanB, {10ms, K::fail}}}, std::nullopt},
        {"a late true after a false", {lanA, lanB}, {{lanA, {5ms, K::no}}, {lanB, {30ms, K::yes}}}, lanB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        ScriptedProbe probe(clock);
        for (const auto &[url, reply] : c.replies)
            probe.on(url, reply);
        Finished<std::optional<QString>> finished;
        record(firstSuccessfulUrl(c.urls, probe.probe()), finished, probe);
        clock.advance(1s);
        ASSERT_TRUE(finished.value);
        EXPECT_EQ(*finished.value, c.result);
        for (const QString &url : c.urls)
            EXPECT_EQ(probe.starts[url], 0ms) << url.toStdString(); // all at once
    }
}

TEST(EndpointResolverTest, RoutesOneAfterAnotherWithTheDialLast)
{
    using K = ScriptedProbe::Kind;
    VirtualClock clock;
    ScriptedProbe probe(clock);
    // Each route is probed only after the previous one ends: LAN starts at 0 and answers false at
    // 10 ms, the domain starts at 10 and throws at 20 ms, the tunnel starts at 20 and answers
    // false at 30 ms, and then the dial runs once and its endpoint becomes the result.
    probe.on(lanA, {10ms, K::no});
    probe.on(domainUrl, {10ms, K::fail});
    probe.on(tunnelUrl, {10ms, K::no});
    int dials = 0;
    const P2pDialFn dial = [&]() -> QCoro::Task<std::optional<ResolvedEndpoint>> {
        ++dials;
        co_return ResolvedEndpoint{QStringLiteral("http://127.0.0.1:4000/tok"), ConnTransport::p2pDirect};
    };
    Finished<std::optional<ResolvedEndpoint>> finished;
    record(resolveEndpoint(profileWith({QStringLiteral("10.0.0.2")}, true), probe.probe(), false, dial, std::nullopt),
           finished, probe);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_EQ(**finished.value, (ResolvedEndpoint{QStringLiteral("http://127.0.0.1:4000/tok"), ConnTransport::p2pDirect}));
    EXPECT_EQ(dials, 1);
    EXPECT_EQ(probe.starts[lanA], 0ms);
    EXPECT_EQ(probe.starts[domainUrl], 10ms);
    EXPECT_EQ(probe.starts[tunnelUrl], 20ms);
}

TEST(EndpointResolverTest, NothingAnsweringAndNoDialGivesNone)
{
    VirtualClock clock;
    ScriptedProbe probe(clock);
    Finished<std::optional<ResolvedEndpoint>> finished;
    // Nothing is scripted, so every probe answers false at once, and with no dial function the
    // result is empty.
    record(resolveEndpoint(profileWith({QStringLiteral("10.0.0.2")}, true), probe.probe(), false, nullptr, std::nullopt),
           finished, probe);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_FALSE(*finished.value);
}

TEST(EndpointResolverTest, WebSkipsTheLanAndOriginComesFirst)
{
    VirtualClock clock;
    ScriptedProbe probe(clock);
    const QString origin = QStringLiteral("https://web.example");
    // Only the domain is scripted to answer true; the origin is probed and answers false by
    // default, and with true as the third argument the LAN address is never probed.
    probe.on(domainUrl, {0ms, ScriptedProbe::Kind::yes});
    Finished<std::optional<ResolvedEndpoint>> finished;
    record(resolveEndpoint(profileWith({QStringLiteral("10.0.0.2")}, true), probe.probe(), true, nullptr, origin),
           finished, probe);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_EQ(**finished.value, (ResolvedEndpoint{domainUrl, ConnTransport::customDomain}));
    EXPECT_TRUE(probe.starts.contains(origin));
    EXPECT_FALSE(probe.starts.contains(lanA));
}

TEST(EndpointUrlsTest, PlainHttpTunnelAndUnhealthyDomainGiveNoUrl)
{
    // The IPv6 LAN address is written in brackets, and a tunnel URL over plain http is rejected.
    auto profile = profileWith({QStringLiteral("10.0.0.2"), QStringLiteral("fd00::5")}, true,
                               QStringLiteral("http://t.example"));
    EXPECT_FALSE(cloudflareUrl(profile));
    EXPECT_EQ(lanUrls(profile), (QStringList{lanA, QStringLiteral("http://[fd00::5]:7070")}));
    EXPECT_EQ(customDomainUrl(profile), domainUrl);
    profile.customDomain.healthy = false;
    EXPECT_FALSE(customDomainUrl(profile));

    // resolveCloudflareEndpoint returns nothing for the http tunnel without probing it, even
    // though a probe would have answered yes.
    VirtualClock clock;
    ScriptedProbe probe(clock);
    probe.on(QStringLiteral("http://t.example"), {0ms, ScriptedProbe::Kind::yes});
    Finished<std::optional<ResolvedEndpoint>> finished;
    record(resolveCloudflareEndpoint(profile, probe.probe()), finished, probe);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_FALSE(*finished.value);
    EXPECT_TRUE(probe.starts.empty());
}

TEST(EndpointResolverTest, ProviderProbesWithTheProfilesDeviceId)
{
    Container container;
    std::vector<std::pair<QString, QString>> asked;
    container.override(nasIdentityProbeProvider, [&](Container &) {
        // Records each URL with the device ID it was given and answers yes only for the domain
        // URL.
        return std::make_unique<NasIdentityProbe>([&](QString url, QString deviceId) -> QCoro::Task<bool> {
            asked.emplace_back(url, deviceId);
            co_return url == domainUrl;
        });
    });
    // The resolver the container builds must pass the profile's deviceId, nas-1, to every probe.
    const auto resolve = container.read(endpointResolveFnProvider);
    VirtualClock clock;
    // timing only supplies record's clock; its probe is never handed to the resolver.
    ScriptedProbe timing(clock);
    Finished<std::optional<ResolvedEndpoint>> finished;
    record(resolve(profileWith({QStringLiteral("10.0.0.2")}, true), nullptr), finished, timing);
    clock.advance(1s);
    ASSERT_TRUE(finished.value);
    EXPECT_EQ(**finished.value, (ResolvedEndpoint{domainUrl, ConnTransport::customDomain}));
    // Two calls, LAN then the domain that answered yes, so the tunnel was never asked.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(lanA, QStringLiteral("nas-1")));
    EXPECT_EQ(asked[1], std::make_pair(domainUrl, QStringLiteral("nas-1")));
}

} // namespace
} // namespace kestrova
