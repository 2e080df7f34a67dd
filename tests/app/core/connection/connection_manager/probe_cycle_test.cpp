/*
 * Drives ConnectionManager's periodic check on virtual time and observes it through probe counts,
 * published states and stored keys. The tests cover the 5 s interval, sharing and abandoning of
 * checks, and cached profiles that load late or sit behind a locked keyring against configure and
 * sign-out. They also cover recovery reports, resume episodes, reconnect, network changes and
 * profile persistence. LockedKeyringAtStart holds a cached profile behind a failing store until
 * unlock, and several tests share it.
 */
#include "manager_harness.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace testing;

TEST(ProbeCycleTest, ChecksEveryFiveSecondsAndPublishesTheLan)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    h.start();
    EXPECT_EQ(h.state().transport, ConnTransport::offline);

    auto configured = h.configure(nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl));
    ASSERT_TRUE(configured->done);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    EXPECT_EQ(h.state().url, lanA);
    EXPECT_EQ(h.manager().activeUrl(), lanA);
    // configure runs the first check at once: one probe so far.
    EXPECT_EQ(h.probe->count(lanA), 1);

    h.advance(5s);
    EXPECT_EQ(h.probe->count(lanA), 2);
    h.advance(10s);
    // 10 s adds two checks, giving 4 in total.
    EXPECT_EQ(h.probe->count(lanA), 4);
    // The LAN decides every race before the tunnel's tier starts.
    EXPECT_EQ(h.probe->count(tunnelUrl), 0);
    EXPECT_TRUE(h.manager().lastProbeAt());
}

TEST(ProbeCycleTest, CallersShareOneCheckAndAStuckCheckIsAbandonedAfter90s)
{
    ManagerHarness h;
    h.start();
    h.probe->silence(lanA);
    auto configured = h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    // configure waits on the first check, which the silenced LAN never ends.
    EXPECT_FALSE(configured->done);
    EXPECT_EQ(h.probe->count(lanA), 1);

    h.advance(1s);
    auto second = startTask(h.manager().probe());
    h.advance(4s); // the 5 s timer also joins the running check
    EXPECT_EQ(h.probe->count(lanA), 1);
    EXPECT_FALSE(second->done);

    h.advance(84s); // 89 s after the first check started
    EXPECT_FALSE(configured->done);
    EXPECT_EQ(h.probe->count(lanA), 1);

    h.advance(1s); // the timer's check at 90 s abandons the stuck one
    auto third = startTask(h.manager().probe());
    VirtualClock::settle();
    // Abandoning releases both waiters. A new check starts (count 2), and `third` joins it; that
    // check is also silenced, so third is not done.
    EXPECT_TRUE(configured->done);
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(third->done);
    EXPECT_EQ(h.probe->count(lanA), 2);
    EXPECT_EQ(h.p2pLines(), QStringList{QStringLiteral("a connection check was stuck for 90s and was abandoned")});
}

TEST(ProbeCycleTest, InitialCacheReadFinishingAfterConfigureDoesNotWin)
{
    ManagerHarness h;
    const auto cached = nasProfile({QStringLiteral("10.9.9.9")});
    // The cached profile arrives 1 s after start. configure runs inside that second, so the late
    // result must not replace it.
    h.container.override(connectionCachedProfileProvider, [&](Container &c) {
        Clock &clock = c.read(clockProvider);
        return std::make_unique<CachedProfileLoader>([&clock, cached]() -> QCoro::Task<std::optional<ConnectionProfile>> {
            co_await clock.sleep(1s);
            co_return std::optional<ConnectionProfile>(cached);
        });
    });
    h.probe->answer(lanA);
    // Builds and starts the manager without settling, so the cache read is still sleeping when
    // configure runs.
    h.manager();
    auto configured = h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(2s);
    ASSERT_TRUE(h.manager().profile());
    EXPECT_EQ(h.manager().profile()->lan.ips, QStringList{QStringLiteral("10.0.0.2")});
    EXPECT_EQ(h.state().url, lanA);
    EXPECT_EQ(h.probe->count(QStringLiteral("http://10.9.9.9:7070")), 0);
}

TEST(ProbeCycleTest, CheckOfAReplacedProfilePublishesNothing)
{
    ManagerHarness h;
    h.start();
    h.recordPublished();
    // lanA answers at 2 s and lanB at 3 s after each is asked.
    h.probe->answer(lanA, {.after = 2s});
    h.probe->answer(lanB, {.after = 3s});
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(1s);
    // At 1 s the first check is still waiting for lanA. It ends at 2 s for a profile that has
    // already been replaced. Only lanB's answer, at 4 s, is published.
    auto second = h.configure(nasProfile({QStringLiteral("10.0.0.3")}));
    h.advance(5s);
    ASSERT_EQ(h.published.size(), 1u);
    EXPECT_EQ(h.published[0].url, lanB);
}

TEST(ProbeCycleTest, SignOutResetStaysOfflineWithoutReadingTheCache)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    // A cached profile would bring the NAS back if it were read again.
    runTask(nasProfile({QStringLiteral("10.0.0.2")}).persist(h.container.read(secureStorageProvider)));

    // The cache now holds a profile, so staying offline shows that reset does not reload it.
    h.manager().signOutReset();
    EXPECT_EQ(h.state(), NasConnectionState{});
    EXPECT_FALSE(h.manager().profile());
    const int probesBefore = h.probe->count(lanA);
    // Six check intervals pass with no probe.
    h.advance(30s);
    EXPECT_EQ(h.state(), NasConnectionState{});
    EXPECT_EQ(h.probe->count(lanA), probesBefore);

    // A new configure restarts checking.
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
}

TEST(ProbeCycleTest, NoProfileFindsALocalNasInRecoveryOrStaysOffline)
{
    ManagerHarness h;
    h.start();
    EXPECT_EQ(h.state(), NasConnectionState{});

    const NasRecovery recovery{QStringLiteral("migration_failed"), QStringLiteral("database upgrade failed"), 7, 8, 9};
    h.localRecovery = LocalRecovery{QStringLiteral("http://127.0.0.1:7071"), recovery};
    // Two checks, each finding the local NAS in recovery.
    h.advance(10s);
    EXPECT_EQ(h.state().transport, ConnTransport::offline); // a better route needs three checks in a row
    h.advance(5s);
    EXPECT_EQ(h.state().transport, ConnTransport::lan);
    EXPECT_EQ(h.state().url, QStringLiteral("http://127.0.0.1:7071"));
    EXPECT_EQ(h.state().recovery, recovery);
    // recoveryValue exposes the recovery as a map; "kind" holds the recovery kind.
    EXPECT_EQ(h.manager().recoveryValue().toMap().value(QStringLiteral("kind")), QStringLiteral("migration_failed"));
}

TEST(ProbeCycleTest, CachedProfileIsLoadedAtStartAndItsDeviceBecomesActive)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    // Written before start, so the initial cache load finds it.
    runTask(nasProfile({QStringLiteral("10.0.0.2")}).persist(h.container.read(secureStorageProvider)));
    h.start();
    EXPECT_EQ(h.state().url, lanA);
    // Loading the cached profile also stores its device as active.
    EXPECT_EQ(h.stored(QStringLiteral("nas_active_device_id")), QStringLiteral("nas-1"));
}

// The cached profile of an earlier run, in a store that refuses every access
// (a locked keyring) until `unlock`.
struct LockedKeyringAtStart {
    ManagerHarness h;
    const ConnectionProfile cached = nasProfile({QStringLiteral("10.0.0.2")});

    LockedKeyringAtStart()
    {
        // The cached profile is placed straight into the backend map, where the manager will look
        // for it under the profile's cache key.
        h.storage.backend->values()[QString::fromLatin1(ConnectionProfile::cacheKey)] = cached.toCompactJson();
        // From here on, every store access fails with userCancelled.
        h.storage.backend->failWith(SecureStorageError::userCancelled);
        h.probe->answer(lanA);
    }

    // The keyring is unlocked, and the next access of the store succeeds.
    void unlock()
    {
        h.storage.backend->stopFailing();
        // Any successful access counts as the store answering; the key and value written here are
        // irrelevant.
        runTask(h.container.read(secureStorageProvider).write(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        VirtualClock::settle();
    }
};

TEST(ProbeCycleTest, CachedProfileHiddenByALockedKeyringIsReadOnceTheStoreAnswers)
{
    LockedKeyringAtStart k;
    k.h.start();
    k.h.advance(10s);
    EXPECT_FALSE(k.h.manager().profile());
    EXPECT_EQ(k.h.state(), NasConnectionState{});
    // While the cache stays hidden, nothing is probed.
    EXPECT_EQ(k.h.probe->count(lanA), 0);

    k.unlock();
    ASSERT_TRUE(k.h.manager().profile());
    EXPECT_EQ(k.h.manager().profile()->toCompactJson(), k.cached.toCompactJson());
    EXPECT_EQ(k.h.state().transport, ConnTransport::lan);
    EXPECT_EQ(k.h.state().url, lanA);
    EXPECT_EQ(k.h.stored(QStringLiteral("nas_active_device_id")), QStringLiteral("nas-1"));
}

TEST(ProbeCycleTest, ACacheReadAfterALaterRefusalWaitsForTheNextAnswer)
{
    LockedKeyringAtStart k;
    k.h.start();
    // The store answers, then refuses again before the cache is read.
    k.h.storage.backend->stopFailing();
    // A success followed by a refusal: the cache read the success sets off meets a refusal, so the
    // manager must wait for the next success.
    runTask(k.h.container.read(secureStorageProvider).write(QStringLiteral("theme_mode"), QStringLiteral("dark")));
    k.h.storage.backend->failWith(SecureStorageError::userCancelled);
    runTask(k.h.container.read(secureStorageProvider).read(QStringLiteral("theme_mode")));
    k.h.advance(10s);
    EXPECT_FALSE(k.h.manager().profile());

    k.unlock();
    ASSERT_TRUE(k.h.manager().profile());
    EXPECT_EQ(k.h.state().url, lanA);
}

TEST(ProbeCycleTest, AProfileSetWhileTheKeyringIsLockedWinsOverTheCachedOne)
{
    const struct {
        const char *name;
        std::function<void(ManagerHarness &)> meanwhile;
        std::optional<QString> expectedIp;
    } cases[] = {
        {"configure", [](ManagerHarness &h) { h.configure(nasProfile({QStringLiteral("10.0.0.3")})); },
         QStringLiteral("10.0.0.3")},
        {"configure none", [](ManagerHarness &h) { h.configure(std::nullopt); }, std::nullopt},
        {"sign-out reset", [](ManagerHarness &h) { h.manager().signOutReset(); }, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LockedKeyringAtStart k;
        k.h.probe->answer(lanB);
        k.h.start();
        c.meanwhile(k.h);
        k.unlock();
        k.h.advance(10s);
        // A later read of the cache still finds it hidden.
        startTask(k.h.manager().reconnect());
        k.h.advance(5s);
        // lanA is the cached profile's address.
        EXPECT_EQ(k.h.probe->count(lanA), 0);
        const std::optional<ConnectionProfile> &profile = k.h.manager().profile();
        // Compares the first LAN IP of the current profile, or nullopt when there is none.
        EXPECT_EQ(profile ? std::optional(profile->lan.ips.value(0)) : std::nullopt, c.expectedIp);
    }
}

TEST(ProbeCycleTest, RecoveryReportedByTheWinningUrlIsPublished)
{
    ManagerHarness h;
    h.start();
    // A recovery carrying only its kind, reported by the URL that wins.
    const NasRecovery recovery{QStringLiteral("disk_readonly"), QString(), std::nullopt, std::nullopt, std::nullopt};
    h.probe->answer(lanA, {.recovery = recovery});
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.state().recovery, recovery);
    // A plain answer clears the recovery on the next check.
    h.probe->answer(lanA);
    h.advance(5s);
    EXPECT_FALSE(h.state().recovery);
}

TEST(ProbeCycleTest, ResumeWhileOfflineStartsOneEpisodeInTwoSeconds)
{
    ManagerHarness h;
    h.signIn();
    h.probe->refuse(lanA);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}, {}, {}, true));
    ASSERT_EQ(h.state(), NasConnectionState{});
    ASSERT_EQ(h.p2p->connects.size(), 1u); // failed: the next attempt waits 10 s

    // A new episode drops the back-off, so each one dials again at once.
    h.advance(1s);
    // 1 s after the failure a new episode dials at once, despite the 10 s back-off.
    startTask(h.manager().resume());
    VirtualClock::settle();
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    h.advance(1s);
    startTask(h.manager().resume());
    VirtualClock::settle();
    // Only 1 s after the last episode began, so resume starts no new one.
    EXPECT_EQ(h.p2p->connects.size(), 2u);
    h.advance(1s);
    startTask(h.manager().resume());
    VirtualClock::settle();
    // 2 s after the previous episode, a new one dials.
    EXPECT_EQ(h.p2p->connects.size(), 3u);
}

TEST(ProbeCycleTest, ReconnectWaitsForTheRunningCheck)
{
    ManagerHarness h;
    h.start();
    // Each LAN probe takes 3 s, so the configured check ends at t = 3 s.
    h.probe->answer(lanA, {.after = 3s});
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(1s);
    auto reconnected = startTask(h.manager().reconnect());
    h.advance(1900ms);
    EXPECT_EQ(h.probe->count(lanA), 1);
    h.advance(100ms);
    // At t = 3 s the running check ends and reconnect's own check starts. That check ends at t = 6
    // s, which is when reconnect finishes.
    EXPECT_EQ(h.probe->count(lanA), 2);
    EXPECT_FALSE(reconnected->done);
    h.advance(3s);
    EXPECT_TRUE(reconnected->done);
    EXPECT_EQ(h.state().url, lanA);
}

TEST(ProbeCycleTest, NetworkChangeStartsAFreshSearch)
{
    ManagerHarness h;
    h.probe->refuse(lanA);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    h.advance(10s);
    // The refused LAN led to one rediscovery within the first 10 s.
    ASSERT_EQ(h.rediscoveries.size(), 1u);
    const int probes = h.probe->count(lanA);
    h.raiseNetworkChange({ConnectivityKind::ethernet});
    EXPECT_EQ(h.probe->count(lanA), probes + 1); // a check at once
    EXPECT_EQ(h.rediscoveries.size(), 2u);       // with the search back-off reset
    // The search does not drop the configured profile.
    EXPECT_TRUE(h.manager().profile());
}

TEST(ProbeCycleTest, ConfiguringNoNasClearsTheActiveDevice)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    h.start();
    h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    EXPECT_EQ(h.stored(QStringLiteral("nas_active_device_id")), QStringLiteral("nas-1"));
    auto cleared = h.configure(std::nullopt);
    // Configuring no NAS needs no check, so it is done at once.
    EXPECT_TRUE(cleared->done);
    EXPECT_FALSE(h.storage.backend->values().contains(QStringLiteral("nas_active_device_id")));
    EXPECT_EQ(h.state(), NasConnectionState{});
}

TEST(ProbeCycleTest, TokenStoreFailureOfConfigureReachesTheCaller)
{
    ManagerHarness h;
    h.start();
    // Only writes fail; reads still succeed.
    h.storage.backend->failWith(SecureStorageError::failed, MemorySecureStorage::Operation::write);
    auto configured = h.configure(nasProfile({QStringLiteral("10.0.0.2")}));
    ASSERT_TRUE(configured->done);
    EXPECT_TRUE(configured->errorAs<SecureStorageError>());
    // The profile is kept in memory even though the token store write failed.
    EXPECT_TRUE(h.manager().profile());
}

TEST(ProbeCycleTest, ApplyProfileStoresAndRemembersIt)
{
    ManagerHarness h;
    h.probe->answer(lanA);
    h.start();
    const auto profile = nasProfile({QStringLiteral("10.0.0.2")}, tunnelUrl);
    // applyProfile stores the profile's compact JSON under cached_connection_profile and passes it
    // once to the registry.
    auto applied = startTask(h.manager().applyProfile(profile));
    VirtualClock::settle();
    ASSERT_TRUE(applied->done);
    EXPECT_EQ(h.stored(QStringLiteral("cached_connection_profile")), profile.toCompactJson());
    ASSERT_EQ(h.registry->remembered.size(), 1u);
    EXPECT_EQ(h.state().url, lanA);

    CloudflareDetails moved = profile.cloudflare;
    moved.url = QStringLiteral("https://moved.tunnel.example");
    // applyRemoteAccess replaces only the remote-access parts of the current profile, which is
    // remembered again.
    auto changed = startTask(h.manager().applyRemoteAccess(moved, profile.customDomain, profile.p2p));
    VirtualClock::settle();
    ASSERT_TRUE(changed->done);
    EXPECT_EQ(h.manager().profile()->cloudflare.url, QStringLiteral("https://moved.tunnel.example"));
    EXPECT_EQ(h.registry->remembered.size(), 2u);
}

} // namespace
} // namespace kestrova
