// The drives list against two fake NASes of the account: the active one
// through its own client, the other through a session the data plane opened.
#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "features/files/nas_drive_groups.h"
#include "nas/fake_nas.h"
#include "plane_harness.h"
#include "support/fake_active_route.h"
#include "support/scripted_dashboard.h"
#include "support/virtual_time_task.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeNas;
using testing::ScriptedDashboard;

// Builds one drive record in the shape the fake NAS's drives route returns. Sizes default to 100
// total and 40 used.
Json drive(const char *id, const char *label, bool available, qint64 total = 100, qint64 used = 40)
{
    return Json{{"id", id}, {"label", label}, {"mount_path", std::string("/mnt/") + id}, {"total_bytes", total},
                {"used_bytes", used}, {"is_available", available}};
}

// Drive ids of a group, in the order the group holds them.
QStringList driveIds(const NasDriveGroup &group)
{
    QStringList ids;
    for (const StorageDrive &d : group.drives)
        ids << d.id;
    return ids;
}

class NasDriveGroupsTest : public ::testing::Test {
protected:
    NasDriveGroupsTest()
    {
        // Installs a fake route reporting an active profile for "nas-1", online at the active
        // fake's address. route keeps a non-owning pointer that is set only when the container
        // builds it.
        container().override(activeRouteProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->setActiveNasId(QStringLiteral("nas-1"));
            made->goOnline(active.baseUrl());
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        // dashboard is likewise a non-owning pointer into the container's scripted list.
        container().override(dashboardNasListProvider, [this](Container &) {
            auto made = std::make_unique<ScriptedDashboard>();
            dashboard = made.get();
            return std::unique_ptr<DashboardNasList>(std::move(made));
        });
        const auto tokens = active.issueTokens();
        // Stores tokens issued by the active fake, so that calls through the active NAS's own
        // client carry them.
        testing::runTask(container().read(tokenStoreProvider).save(tokens.access, tokens.refresh));
        // Reading the provider builds the scripted dashboard now, so dashboard is non-null before
        // any test body writes through it.
        container().read(dashboardNasListProvider);
        // a2 is unavailable and must be left out. The second NAS reports 1000+500 bytes total and
        // 10+5 used.
        active.setDrives(Json::array({drive("a1", "Main", true), drive("a2", "Gone", false)}));
        second.setDrives(Json::array({drive("b1", "Backup", true, 1000, 10), drive("b2", "USB", true, 500, 5)}));
    }

    // Requests still on their way end before the clock their time-outs run on.
    ~NasDriveGroupsTest() override { settle(); }

    Container &container() { return plane.container; }
    // Until neither NAS has been asked anything new for a while.
    void settle()
    {
        const auto asked = [this] { return active.seen().size() + second.seen().size(); };
        // Each round pumps real events. quiet counts back-to-back rounds with no new request, but
        // only once five rounds have passed. Five quiet rounds end the wait, and 400 rounds cap
        // it.
        for (int quiet = 0, round = 0; quiet < 5 && round < 400; ++round) {
            const size_t before = asked();
            testing::pumpRealEvents();
            quiet = asked() == before && round >= 5 ? quiet + 1 : 0;
        }
    }
    // Opens the data plane's session to the second NAS over loopback.
    void openSecondSession()
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(second.port());
        // The harness's identity and health fakes answer with the loopback URL, and nas-2's access
        // token is stored before ensure opens the session. The assertions stop the test if no
        // session Dio results.
        plane.identity->answer(url);
        plane.health->answer(url);
        plane.storeTokens(QStringLiteral("nas-2"), second.issueTokens().access);
        CardNasEntry entry = testing::PlaneHarness::entry(QStringLiteral("nas-2"), {QStringLiteral("127.0.0.1")});
        entry.lan.port = second.port();
        ASSERT_TRUE(plane.ensure(entry).ok);
        ASSERT_TRUE(plane.plane().sessionDio(QStringLiteral("nas-2")));
    }
    NasDriveGroups &groups() { return container().read(nasDriveGroupsProvider); }
    // The groups once the running computation (the first starts when the
    // list is first read) has ended.
    QList<NasDriveGroup> computed()
    {
        // Runs up to 100 steps while the list is loading or still absent. Each step pumps events
        // and moves the plane clock 100 ms. If no groups ever arrive, it returns an empty list.
        for (int step = 0; step < 100 && (groups().isLoading() || !groups().groups()); ++step) {
            testing::pumpRealEvents();
            plane.clock->advance(100ms);
        }
        return groups().groups().value_or(QList<NasDriveGroup>{});
    }
    static NasSummary summary(const char *id, const char *name, bool online)
    {
        // Fields in order: id, name, online, then two flags, set here to true and false.
        return {QString::fromLatin1(id), QString::fromLatin1(name), online, true, false};
    }

    FakeNas active;
    FakeNas second;
    testing::PlaneHarness plane;
    testing::FakeActiveRoute *route = nullptr;
    ScriptedDashboard *dashboard = nullptr;
};

TEST_F(NasDriveGroupsTest, GroupsTheAvailableDrivesOfEveryNasInTheDashboardsOrder)
{
    openSecondSession();
    // The groups follow this order, so nas-2 comes first even though nas-1 is the active NAS.
    dashboard->list = {summary("nas-2", "Cabin", true), summary("nas-1", "Home", true), summary("nas-3", "Off", false)};
    const QList<NasDriveGroup> list = computed();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].nasId, QStringLiteral("nas-2"));
    EXPECT_FALSE(list[0].isActive);
    EXPECT_EQ(driveIds(list[0]), (QStringList{"b1", "b2"}));
    // 1000 + 500 total and 10 + 5 used, summed over b1 and b2.
    EXPECT_EQ(list[0].totalBytes(), 1500);
    EXPECT_EQ(list[0].usedBytes(), 15);
    EXPECT_EQ(second.seen("/api/v1/drives").size(), 1u) << "asked through the data plane's session";
    EXPECT_TRUE(list[1].isActive);
    EXPECT_EQ(driveIds(list[1]), QStringList{"a1"}) << "a drive that is not available is not listed";
    EXPECT_EQ(list[1].drives[0].displayName, QStringLiteral("Main"));
    // nas-3 is offline in the dashboard, so its group has no drives.
    EXPECT_FALSE(list[2].online);
    EXPECT_TRUE(list[2].drives.isEmpty());
}

TEST_F(NasDriveGroupsTest, AFailingDriveListShowsTheActiveNasOfflineAndAnotherOnline)
{
    dashboard->list = {summary("nas-1", "Home", true), summary("nas-2", "Cabin", true)};
    // A 500 from the active NAS's drives route shows nas-1 offline. nas-2 has no session, so it
    // stays online with no drives and is never asked.
    active.answerNext("GET", "/api/v1/drives", {500, R"({"error_code": "UNKNOWN_ERROR", "message": "x"})"});
    const QList<NasDriveGroup> list = computed(); // no session to nas-2: "RUNTIME_NOT_CONNECTED"
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list[0].online);
    EXPECT_TRUE(list[0].drives.isEmpty());
    EXPECT_TRUE(list[1].online);
    EXPECT_TRUE(list[1].drives.isEmpty());
    EXPECT_TRUE(second.seen("/api/v1/drives").empty()) << "no session is opened for the list";
}

TEST_F(NasDriveGroupsTest, AnEmptyDashboardListIsFetchedAndItsFailureFailsTheList)
{
    // The scripted list is empty and the account holds one NAS, so computing fetches the account
    // list exactly once.
    dashboard->account = {summary("nas-1", "Home", true)};
    EXPECT_EQ(computed().size(), 1);
    EXPECT_EQ(dashboard->fetches, 1);
    dashboard->fetchFails = true;
    // A refresh that fails to fetch marks the list failed and leaves no groups, not the earlier
    // ones.
    testing::runInVirtualTime(groups().refresh(), *plane.clock);
    EXPECT_TRUE(groups().failed());
    EXPECT_EQ(groups().groups(), std::nullopt);
}

TEST_F(NasDriveGroupsTest, OnlyTheDashboardValuesThatMatterRecompute)
{
    dashboard->list = {summary("nas-1", "Home", true)};
    computed();
    // Baseline count of drives requests after the first computation.
    const size_t asked = active.seen("/api/v1/drives").size();
    NasSummary appOnly = summary("nas-1", "Home", true);
    appOnly.appOnly = true;
    // A list differing only in appOnly makes no new drives request, while a renamed NAS makes
    // exactly one and its group takes the new name.
    dashboard->show({appOnly});
    settle();
    EXPECT_EQ(active.seen("/api/v1/drives").size(), asked) << "the app-only flag is not in the signature";
    dashboard->show({summary("nas-1", "Renamed", true)});
    settle();
    EXPECT_EQ(active.seen("/api/v1/drives").size(), asked + 1);
    ASSERT_TRUE(groups().groups());
    EXPECT_EQ(groups().groups()->front().name, QStringLiteral("Renamed"));
}

} // namespace
} // namespace kestrova
