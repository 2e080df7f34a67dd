/*
 * Checks NotificationsRepository against the fake NAS of NasFixture. A page request sends its page
 * number, receives up to twenty items and turns each JSON object into an AppNotification. The tone
 * comes from event_type, the read flag from read_at, the destination from data.dest, and nasId
 * from the active NAS id read when the repository was made. Counting and marking use the
 * unread-count and read endpoints; a refusal surfaces as ApiException and a malformed shape as
 * JsonDecodeError. The provider keeps one repository per client and builds a new one after a route
 * change.
 */
#include "core/api/api_exception.h"
#include "core/notifications/active_nas_id.h"
#include "core/notifications/notifications_repository.h"
#include "nas/nas_fixture.h"

namespace kestrova {
namespace {

using testing::FakeReply;
using testing::runTask;

// Carries only the base fields, so event_type, read_at and data take their defaults.
Json historyObject(int number)
{
    return Json{{"id", "h" + std::to_string(number)},
                {"subject", "Subject " + std::to_string(number)},
                {"body", "Body"},
                {"created_at", "2026-05-01T10:00:00Z"}};
}

class NotificationsRepositoryTest : public testing::NasFixture {
protected:
    NotificationsRepositoryTest()
    {
        // The lambda reads activeNas when called, so changing the member changes what the next
        // repository is stamped with.
        container.override(activeNasIdProvider, [this](Container &) {
            return std::make_unique<ActiveNasId>([this] { return activeNas; });
        });
        signIn();
    }

    std::shared_ptr<NotificationsRepository> repository()
    {
        // Returns the repository for the current client; repeated calls give the same pointer
        // until the route changes.
        return container.read(notificationsRepositoryProvider).current();
    }

    std::optional<QString> activeNas = QStringLiteral("nas-1");
};

TEST_F(NotificationsRepositoryTest, ReadsPagesOfTwentyAndEachField)
{
    std::vector<Json> history;
    Json security = historyObject(0);
    security["event_type"] = "security";
    security["read_at"] = "2026-05-01T11:00:00Z";
    security["data"] = {{"action", "lock_account"}, {"dest", "drives"}};
    history.push_back(security);
    // 21 items in all: twenty on page one with hasMore set, one on page two, none on page three.
    for (int i = 1; i < 21; ++i)
        history.push_back(historyObject(i));
    nas.setNotifications(history);

    const NotificationHistoryPage first = runTask(repository()->listHistory(1));
    ASSERT_EQ(first.items.size(), 20);
    EXPECT_TRUE(first.hasMore);
    // The page number goes out as a text query parameter.
    EXPECT_EQ(nas.seen("/api/v1/notifications")[0].params.find("page")->second, "1");
    const AppNotification &entry = first.items[0];
    EXPECT_EQ(entry.id, "h0");
    EXPECT_EQ(entry.subject, "Subject 0");
    EXPECT_EQ(entry.body, "Body");
    EXPECT_EQ(entry.createdAt, *Timestamp::parseIso8601(u"2026-05-01T10:00:00Z"));
    // security maps to danger, and the read_at value marks the entry read.
    EXPECT_EQ(entry.tone, AppStatusTone::danger);
    EXPECT_TRUE(entry.read);
    EXPECT_EQ(entry.action, "lock_account");
    EXPECT_EQ(entry.dest, PushDest::drives);
    EXPECT_EQ(entry.nasId, "nas-1");
    EXPECT_TRUE(entry.fromHistory);
    EXPECT_FALSE(first.items[1].read);
    // An item without data has no destination.
    EXPECT_FALSE(first.items[1].dest);

    const NotificationHistoryPage second = runTask(repository()->listHistory(2));
    ASSERT_EQ(second.items.size(), 1);
    EXPECT_FALSE(second.hasMore);
    EXPECT_TRUE(runTask(repository()->listHistory(3)).items.isEmpty());
}

TEST_F(NotificationsRepositoryTest, ToneFollowsTheEventTypeAndMissingFieldsTakeDefaults)
{
    const struct {
        Json eventType;
        AppStatusTone tone;
    } cases[] = {
        {"drive_alert", AppStatusTone::warning}, {"storage_warning", AppStatusTone::warning},
        {"sync_conflict", AppStatusTone::warning}, {"security", AppStatusTone::danger},
        {"backup_result", AppStatusTone::success}, {"share_created", AppStatusTone::info},
        {nullptr, AppStatusTone::info},
    };
    // Built with no client and no NAS id, this instance serves only as a parser.
    const NotificationsRepository parser(nullptr, std::nullopt, *clock);
    for (const auto &c : cases) {
        Json object{{"id", "x"}};
        // The null case leaves event_type out and gets info, the same as the unknown
        // share_created.
        if (!c.eventType.is_null())
            object["event_type"] = c.eventType;
        EXPECT_EQ(parser.fromHistoryJson(object).tone, c.tone) << c.eventType.dump();
    }
    const AppNotification bare = parser.fromHistoryJson(Json{{"id", "x"}, {"created_at", "yesterday"}, {"read_at", nullptr},
                                                             {"data", {{"dest", 7}}}});
    EXPECT_EQ(bare.subject, "");
    // created_at "yesterday" does not parse, so the repository uses the clock's now.
    EXPECT_EQ(bare.createdAt, clock->now()) << "an unreadable time is now";
    EXPECT_FALSE(bare.read);
    // A null read_at means unread, and a numeric dest gives no destination.
    EXPECT_FALSE(bare.dest) << "a destination that is no text";
    EXPECT_FALSE(bare.nasId);
    // id is the one required field and must be text.
    EXPECT_THROW(parser.fromHistoryJson(Json{{"id", 3}}), JsonDecodeError);
    EXPECT_THROW(parser.fromHistoryJson(Json{{"subject", "no id"}}), JsonDecodeError);
}

TEST_F(NotificationsRepositoryTest, CountsAndMarks)
{
    nas.setNotifications({historyObject(1), historyObject(2), historyObject(3)});
    EXPECT_EQ(runTask(repository()->unreadCount()), 3);
    runTask(repository()->markRead(QStringLiteral("h2")));
    EXPECT_EQ(json::parse(nas.seen("/api/v1/notifications/read")[0].body), (Json{{"id", "h2"}}));
    EXPECT_EQ(runTask(repository()->unreadCount()), 2);
    runTask(repository()->markAllRead());
    EXPECT_EQ(json::parse(nas.seen("/api/v1/notifications/read")[1].body), (Json{{"all", true}}));
    EXPECT_EQ(runTask(repository()->unreadCount()), 0);

    // answerNext overrides only the next matching request, and a body without a count reads as
    // zero.
    nas.answerNext("GET", "/api/v1/notifications/unread-count", FakeReply{200, "{}"});
    EXPECT_EQ(runTask(repository()->unreadCount()), 0) << "a missing count is none";
}

TEST_F(NotificationsRepositoryTest, RefusalsAndMalformedPagesFail)
{
    nas.answerNext("POST", "/api/v1/notifications/read",
                   FakeReply{403, R"({"error_code":"PERMISSION_DENIED","message":"Not yours"})"});
    try {
        runTask(repository()->markRead(QStringLiteral("h1")));
        FAIL() << "the refusal passed";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.code(), "PERMISSION_DENIED");
        EXPECT_EQ(error.message(), "Not yours");
    }
    nas.answerNext("GET", "/api/v1/notifications", FakeReply{200, R"({"items":"none"})"});
    // items must be an array.
    EXPECT_THROW(runTask(repository()->listHistory(1)), JsonDecodeError);
    nas.answerNext("GET", "/api/v1/notifications", FakeReply{200, R"({"items":[{"id":"a"},3]})"});
    // One non-object item fails the whole page even though the item before it is valid.
    EXPECT_THROW(runTask(repository()->listHistory(1)), JsonDecodeError);
}

TEST_F(NotificationsRepositoryTest, ANewRouteMakesANewRepositoryStampedWithTheNasOfThatMoment)
{
    const auto first = repository();
    EXPECT_EQ(repository(), first);
    activeNas = QStringLiteral("nas-2");
    // Changing activeNas alone does not replace the repository.
    EXPECT_EQ(repository(), first) << "the same client keeps the same repository";
    // A new address makes a new client, so the provider builds a repository that reads activeNas
    // now.
    route->goOnline(QStringLiteral("http://127.0.0.2:%1").arg(nas.port()));
    const auto moved = repository();
    EXPECT_NE(moved, first);
    EXPECT_EQ(moved->fromHistoryJson(Json{{"id", "x"}}).nasId, "nas-2");
    // The earlier repository keeps the NAS id it read when it was made.
    EXPECT_EQ(first->fromHistoryJson(Json{{"id", "x"}}).nasId, "nas-1");
}

} // namespace
} // namespace kestrova
