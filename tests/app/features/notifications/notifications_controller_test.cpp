// The notification centre against the fake NAS: its history pages, its
// unread count and marks, and its event stream.
#include "core/events/realtime_events.h"
#include "core/identity/sign_out_steps.h"
#include "core/notifications/active_nas_id.h"
#include "features/notifications/notifications_controller.h"
#include "nas/nas_fixture.h"
#include "wiring/notifications_wiring.h"

#include <QStringList>

namespace kestrova {
namespace {

using testing::FakeReply;
using testing::runTask;
using testing::waitUntil;

// History objects h1 … hN, newest first, an hour apart from 2026-05-01 12:00.
std::vector<Json> history(int count)
{
    std::vector<Json> objects;
    // The literal is fixed and well formed, so the parsed time is used without a check; it becomes
    // h1's creation time.
    const Timestamp newest = *Timestamp::parseIso8601(u"2026-05-01T12:00:00Z");
    for (int i = 1; i <= count; ++i) {
        // Entry i is i − 1 hours older than h1: with history(25), h2 is one hour older, h3 two
        // hours and h25 a full day older. Each entry carries the backup_result type.
        objects.push_back(Json{{"id", "h" + std::to_string(i)},
                               {"subject", "Backup " + std::to_string(i)},
                               {"body", "Finished"},
                               {"event_type", "backup_result"},
                               {"created_at", json::utf8((newest - std::chrono::hours(i - 1)).toIso8601())}});
    }
    return objects;
}

std::string frame(const Json &event)
{
    // One server-sent event is a data line holding the JSON, ended by a blank line, so several
    // frames can be joined and sent in one go, as stream() does.
    return "data: " + event.dump() + "\n\n";
}

class NotificationsControllerTest : public testing::NasFixture {
protected:
    NotificationsControllerTest()
    {
        // Entries take their nasId from this provider; the first test reads nas-1 back from a
        // history entry.
        container.override(activeNasIdProvider,
                           [](Container &) { return std::make_unique<ActiveNasId>([] { return QStringLiteral("nas-1"); }); });
        plugNotifications(container);
        signIn();
    }

    NotificationsController &centre() { return container.read(notificationsControllerProvider); }
    const NotificationsState &state() { return centre().state(); }
    QStringList ids()
    {
        QStringList list;
        for (const auto &item : state().items)
            list << item.id;
        return list;
    }
    // Opens the event stream and sends `events` on it, waiting until the centre has them.
    void stream(const std::vector<Json> &events, int entries)
    {
        // The stream is opened only once per test and later calls reuse the handle in listening.
        // The wait makes sure the fake NAS has its subscriber before any bytes are sent.
        if (!listening) {
            listening = container.read(realtimeEventsProvider).listen();
            ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 1; }));
        }
        std::string bytes;
        for (const Json &event : events)
            bytes += frame(event);
        nas.sendEvents(bytes);
        // The wait is on the total entry count, not on the number of events, because some events
        // make no entry and a file twin replaces another. In the first test, six events leave
        // three entries.
        ASSERT_TRUE(waitUntil([&] { return state().items.size() == entries; }));
    }
    std::vector<Json> readBodies()
    {
        std::vector<Json> bodies;
        for (const auto &request : nas.seen("/api/v1/notifications/read"))
            bodies.push_back(*json::parse(request.body));
        return bodies;
    }

    // Type-erased handle returned by listen(); it lives as long as the fixture, and while it is
    // set stream() does not listen again.
    std::shared_ptr<void> listening;
};

TEST_F(NotificationsControllerTest, HistoryPagesMergeWithLiveEventsInOrder)
{
    nas.setNotifications(history(25));
    stream({{{"type", "alert:new"}, {"data", {{"message", "Disk 2 is hot"}}}, {"timestamp", "2026-05-01T11:30:00Z"}},
            {{"type", "drive:connected"}},
            {{"type", "file:created"}, {"data", {{"name", "a.txt"}}}, {"timestamp", "2026-05-02T09:00:00Z"}},
            {{"type", "file:created"}, {"data", {{"name", "a.txt"}}}, {"timestamp", "2026-05-02T09:01:00Z"}},
            {{"type", "file:created"}, {"data", {{"name", "sys"}, {"system", true}}}},
            {{"type", "alert:new"}, {"data", {{"message", "Later"}}}, {"timestamp", "2026-05-02T10:00:00Z"}}},
           3);
    // Ids follow typed events in arrival order: the alert is n0, the drive event n1, the file n2,
    // its twin n3, the system file n4 and the last alert n5. n1 and n4 make no entry and n3
    // replaces n2, which leaves n5, n3 and n0, all unread.
    EXPECT_EQ(ids(), (QStringList{"n5", "n3", "n0"})) << "every typed event takes an id; a file twin is replaced";
    EXPECT_EQ(state().unread, 3);

    runTask(centre().loadInitial());
    // The first page holds h1 to h20. Sorted newest first with the three live entries, n0's alert
    // is half an hour older than h1 and half an hour newer than h2.
    QStringList expected{"n5", "n3", "h1", "n0"};
    for (int i = 2; i <= 20; ++i)
        expected << QStringLiteral("h%1").arg(i);
    EXPECT_EQ(ids(), expected) << "newest first, the 11:30 alert between h1 and h2";
    EXPECT_EQ(state().unread, 25) << "the NAS's count replaces the live one";
    EXPECT_EQ(state().page, 1);
    EXPECT_TRUE(state().hasMore);
    // Index 2 is h1, a backup_result entry from history.
    EXPECT_EQ(state().items[2].tone, AppStatusTone::success);
    EXPECT_EQ(state().items[2].nasId, "nas-1");

    // The second page adds h21 to h25, so 23 + 5 = 28 entries, and nothing more is left to fetch.
    runTask(centre().loadMore());
    EXPECT_EQ(state().items.size(), 28);
    EXPECT_EQ(state().items.last().id, "h25");
    EXPECT_EQ(state().page, 2);
    EXPECT_FALSE(state().hasMore);
    runTask(centre().loadMore());
    // The two list requests are the two pages; the extra loadMore after the last page sent
    // nothing.
    EXPECT_EQ(nas.seen("/api/v1/notifications").size(), 2u) << "no page after the last";

    // The next typed event takes the id n6, goes to the top and raises the NAS's 25 to 26 unread.
    stream({{{"type", "alert:new"}, {"data", {{"message", "Newest"}}}}}, 29);
    EXPECT_EQ(state().items[0].id, "n6");
    EXPECT_EQ(state().unread, 26);

    runTask(centre().loadInitial());
    // Four live entries (n6, n5, n3, n0) plus the 20 of page one. h21 to h25 are gone and unread
    // returns to the NAS's 25.
    EXPECT_EQ(state().items.size(), 24) << "a reload keeps the 4 live entries and the first page";
    EXPECT_EQ(state().unread, 25);
}

TEST_F(NotificationsControllerTest, MarksReadLocallyAndOnTheNas)
{
    nas.setNotifications(history(3));
    runTask(centre().loadInitial());
    // Three unread history entries plus the alert n0 make 4 unread.
    stream({{{"type", "alert:new"}}}, 4);
    EXPECT_EQ(state().unread, 4);

    // n0 came from the event stream, so marking it read only lowers the count and sends no
    // request.
    runTask(centre().markRead(QStringLiteral("n0")));
    EXPECT_EQ(state().unread, 3);
    EXPECT_TRUE(readBodies().empty()) << "a live entry is this device's own";

    // A history entry is marked read on the NAS with a body naming its id.
    runTask(centre().markRead(QStringLiteral("h2")));
    EXPECT_EQ(state().unread, 2);
    EXPECT_EQ(readBodies(), (std::vector<Json>{Json{{"id", "h2"}}}));
    // Marking an entry that is already read, or an id that is not in the list, changes neither the
    // count nor the NAS.
    runTask(centre().markRead(QStringLiteral("h2")));
    runTask(centre().markRead(QStringLiteral("nope")));
    EXPECT_EQ(readBodies().size(), 1u) << "read and unknown entries send nothing";

    // Mark-all sends one body with all set to true and marks every entry read locally, live ones
    // included.
    runTask(centre().markAllRead());
    EXPECT_EQ(state().unread, 0);
    EXPECT_EQ(readBodies().back(), (Json{{"all", true}}));
    for (const auto &item : state().items)
        EXPECT_TRUE(item.read) << item.id.toStdString();
    runTask(centre().refreshUnreadCount());
    EXPECT_EQ(state().unread, 0) << "the NAS agrees";
}

TEST_F(NotificationsControllerTest, ARefusedMarkPutsTheEntriesBackAndSaysSo)
{
    nas.setNotifications(history(3));
    runTask(centre().loadInitial());
    // The next read request is refused with an error body; its message is what markError then
    // holds.
    nas.answerNext("POST", "/api/v1/notifications/read",
                   FakeReply{403, R"({"error_code":"PERMISSION_DENIED","message":"Not allowed"})"});
    runTask(centre().markRead(QStringLiteral("h1")));
    // items[0] is h1, the newest entry. Its read mark is undone and the count is back at 3.
    EXPECT_FALSE(state().items[0].read);
    EXPECT_EQ(state().unread, 3);
    EXPECT_EQ(state().markError, "Not allowed");
    EXPECT_FALSE(state().error);

    runTask(centre().markRead(QStringLiteral("h3"))); // accepted: h3 stays read
    EXPECT_FALSE(state().markError) << "the next change clears the message";
    // A 500 whose body is not JSON still sets markError. Unread was 2 after h3 was accepted. Only
    // what mark-all changed is restored, so h1 is unread again while h3 (items[2]) keeps its
    // earlier read mark.
    nas.answerNext("POST", "/api/v1/notifications/read", FakeReply{500, "not json"});
    runTask(centre().markAllRead());
    EXPECT_EQ(state().unread, 2);
    EXPECT_FALSE(state().items[0].read);
    EXPECT_TRUE(state().items[2].read) << "an entry already read stays read";
    EXPECT_TRUE(state().markError);
}

TEST_F(NotificationsControllerTest, FailuresAndStaleReloads)
{
    // loadInitial also asks for the unread count. A failure there fails the whole load with the
    // message from the error body and leaves the list empty.
    nas.answerNext("GET", "/api/v1/notifications/unread-count",
                   FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY","message":"The NAS is busy"})"});
    runTask(centre().loadInitial());
    EXPECT_EQ(state().error, "The NAS is busy");
    EXPECT_FALSE(state().isLoading);
    EXPECT_TRUE(state().items.isEmpty());

    nas.answerNext("GET", "/api/v1/notifications/unread-count", FakeReply{500, "{}"});
    runTask(centre().refreshUnreadCount());
    EXPECT_EQ(state().error, "The NAS is busy") << "a failed count changes nothing";

    // The first reload waits; a second one answers first; the first one's answer is then dropped.
    nas.setNotifications(history(2));
    // The scripted stale reply goes to the next list request, which is the first reload. Holding
    // keeps that reply from being delivered until release.
    nas.answerNext("GET", "/api/v1/notifications", FakeReply{200, R"({"items":[{"id":"stale"}]})"});
    nas.holdScriptedReplies();
    auto first = testing::startTask(centre().loadInitial());
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));
    EXPECT_TRUE(state().isLoading);
    EXPECT_FALSE(state().error) << "a reload clears the failure";
    // The second reload gets the fake NAS's normal history and finishes first; the first reload's
    // late answer must not overwrite it.
    auto second = testing::startTask(centre().loadInitial());
    finish(second);
    nas.releaseScriptedReplies();
    finish(first);
    EXPECT_EQ(ids(), (QStringList{"h1", "h2"}));
    EXPECT_FALSE(state().isLoading);
}

TEST_F(NotificationsControllerTest, SignOutForgetsTheListAndDropsReadsUnderWay)
{
    nas.setNotifications(history(2));
    runTask(centre().loadInitial());
    nas.holdScriptedReplies();
    // The held reply will answer the reload that starts next.
    nas.answerNext("GET", "/api/v1/notifications", FakeReply{200, R"({"items":[{"id":"late"}]})"});
    auto reload = testing::startTask(centre().loadInitial());
    ASSERT_TRUE(waitUntil([&] { return nas.heldScriptedReplies() == 1; }));
    // Sign-out's clearing step runs while the reload waits. Once the reply is released, its late
    // entry must not reappear and the count stays cleared.
    container.read(signOutStepsProvider).forgetWhatScreensShow();
    nas.releaseScriptedReplies();
    finish(reload);
    EXPECT_TRUE(state().items.isEmpty());
    EXPECT_EQ(state().unread, 0);
}

} // namespace
} // namespace kestrova
