/*
 * Exercises the merge rules of the notification list without any network. withHistoryPage joins a
 * history page to the current entries. It drops page entries whose id is already present, or whose
 * subject and body match a current entry in the same two-minute bucket, and it sorts newest first
 * only when reset is set. withFileChange and withLiveEntry put a live entry in front while keeping
 * the unread count and the maxItems limit. liveEntryFromEvent turns a stream event into an entry
 * or into nothing. entry() builds the inputs, with times given relative to t0.
 */
#include "features/notifications/notifications_merge.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using namespace notificationsmerge;

// 1,800,000,000 = 120 × 15,000,000 seconds, so t0 starts a bucket: t0 + 119s still falls inside it
// and t0 + 120s begins the next one.
const Timestamp t0 = Timestamp::fromSecondsSinceEpoch(1'800'000'000); // a two-minute boundary

// By default an entry is an unread history entry. Every entry has the same body, so only subject
// and time tell entries apart for the bucket key.
AppNotification entry(const char *id, const char *subject, Timestamp at, bool fromHistory = true, bool read = false)
{
    AppNotification made;
    made.id = QString::fromLatin1(id);
    made.subject = QString::fromLatin1(subject);
    made.body = QStringLiteral("body");
    made.createdAt = at;
    made.fromHistory = fromHistory;
    made.read = read;
    return made;
}

QStringList ids(const QList<AppNotification> &items)
{
    QStringList list;
    for (const auto &item : items)
        list << item.id;
    return list;
}

TEST(NotificationsMergeTest, HistoryPagesJoinTheListWithoutDuplicates)
{
    // Duplicates are looked for only between the page and current, so two page entries that share
    // an id or a key are both kept. reset marks a reload; without it the page is appended after
    // current in the order it came.
    const struct {
        const char *what;
        QList<AppNotification> current;
        QList<AppNotification> page;
        bool reset;
        QStringList expected;
    } cases[] = {
        {"same id dropped", {entry("a", "A", t0)}, {entry("a", "Other", t0 - 1h)}, false, {"a"}},
        {"same subject, body and bucket dropped",
         {entry("n0", "Disk", t0 + 10s, false)}, {entry("h1", "Disk", t0 + 119s)}, true, {"n0"}},
        {"next bucket kept",
         {entry("n0", "Disk", t0 + 10s, false)}, {entry("h1", "Disk", t0 + 120s)}, true, {"h1", "n0"}},
        {"same id within one page both kept", {}, {entry("h1", "A", t0), entry("h1", "B", t0 - 1s)}, false, {"h1", "h1"}},
        {"same key within one page both kept", {}, {entry("h1", "A", t0), entry("h2", "A", t0)}, true, {"h1", "h2"}},
        {"a reload sorts newest first",
         {entry("n0", "Live", t0 - 1h, false)}, {entry("h1", "A", t0), entry("h2", "B", t0 - 2h)}, true,
         {"h1", "n0", "h2"}},
        {"equal times keep live entries first",
         {entry("n0", "Live", t0, false)}, {entry("h1", "A", t0)}, true, {"n0", "h1"}},
        {"a next page is appended unsorted",
         {entry("h1", "A", t0 - 2h)}, {entry("h2", "B", t0)}, false, {"h1", "h2"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(withHistoryPage(c.current, c.page, c.reset)), c.expected) << c.what;
}

TEST(NotificationsMergeTest, LiveEntriesGoFirstAndFileChangesReplaceTheirTwin)
{
    NotificationsState state;
    state.unread = 2;
    // Both entries share subject and time and only n0 is live; unread counts them as 2.
    state.items = {entry("n0", "New file", t0, false), entry("h1", "New file", t0, true)};

    // n1 matches the live n0, so n0 is replaced. h1 comes from history and stays.
    const NotificationsState twin = withFileChange(state, entry("n1", "New file", t0 + 1s, false));
    EXPECT_EQ(ids(twin.items), (QStringList{"n1", "h1"})) << "the live twin goes, the history entry stays";
    EXPECT_EQ(twin.unread, 2) << "an unread twin is counted once";

    // n0 stays read for the checks below. A read twin was not counted, so the new unread entry
    // adds one to 2.
    state.items[0].read = true;
    const NotificationsState readTwin = withFileChange(state, entry("n1", "New file", t0 + 1s, false));
    EXPECT_EQ(readTwin.unread, 3) << "a read twin makes the new one unread";

    // A different subject finds no twin, so n1 is simply put in front and counted.
    const NotificationsState other = withFileChange(state, entry("n1", "File renamed", t0, false));
    EXPECT_EQ(ids(other.items), (QStringList{"n1", "n0", "h1"}));
    EXPECT_EQ(other.unread, 3);

    NotificationsState full;
    // Entries named 0 to maxItems − 1, each one second older than the one before.
    for (int i = 0; i < maxItems; ++i)
        full.items.append(entry(QByteArray::number(i).constData(), "A", t0 - std::chrono::seconds(i)));
    full.error = QStringLiteral("old failure");
    const NotificationsState pushed = withLiveEntry(full, entry("new", "Alert", t0, false));
    EXPECT_EQ(pushed.items.size(), maxItems);
    EXPECT_EQ(pushed.items.first().id, "new");
    // Adding one entry to a full list drops the oldest, so maxItems − 1 goes and maxItems − 2 is
    // last.
    EXPECT_EQ(pushed.items.last().id, QString::number(maxItems - 2)) << "the last entry is pushed out";
    EXPECT_EQ(pushed.unread, 1);
    // A new live entry also clears the earlier error.
    EXPECT_FALSE(pushed.error);
}

TEST(NotificationsMergeTest, EventsMakeLiveEntries)
{
    // Severity is matched regardless of case. When the severity is unknown or missing, alert_type
    // decides: low_disk gives warning and smart gives danger. An alert with no data is a warning
    // with the body System alert. File events read name, or new_name for a rename. A file event
    // without a name gets the body New file, and a system file or a drive event makes no entry.
    const struct {
        Json event;
        const char *subject; // none: the event makes no entry
        const char *body;
        AppStatusTone tone;
    } cases[] = {
        {{{"type", "alert:new"}, {"data", {{"message", "Disk 2 is hot"}, {"severity", "WARNING"}}}},
         "Alert", "Disk 2 is hot", AppStatusTone::warning},
        {{{"type", "alert:new"}, {"data", {{"severity", "Critical"}}}}, "Alert", "System alert", AppStatusTone::danger},
        {{{"type", "alert:new"}, {"data", {{"severity", "error"}}}}, "Alert", "System alert", AppStatusTone::danger},
        {{{"type", "alert:new"}, {"data", {{"severity", "info"}}}}, "Alert", "System alert", AppStatusTone::info},
        {{{"type", "alert:new"}, {"data", {{"alert_type", "low_disk"}}}}, "Alert", "System alert", AppStatusTone::warning},
        {{{"type", "alert:new"}, {"data", {{"severity", "odd"}, {"alert_type", "smart"}}}},
         "Alert", "System alert", AppStatusTone::danger},
        {{{"type", "alert:new"}}, "Alert", "System alert", AppStatusTone::warning},
        {{{"type", "file:created"}, {"data", {{"name", "report.pdf"}}}}, "New file", "report.pdf — added", AppStatusTone::info},
        {{{"type", "file:renamed"}, {"data", {{"name", "a.txt"}, {"new_name", "b.txt"}}}},
         "File renamed", "b.txt — renamed", AppStatusTone::info},
        {{{"type", "file:moved"}, {"data", {{"name", "a.txt"}}}}, "File moved", "a.txt — moved", AppStatusTone::info},
        {{{"type", "file:deleted"}, {"data", {{"name", "a.txt"}}}}, "File deleted", "a.txt — deleted", AppStatusTone::info},
        {{{"type", "file:uploaded"}, {"data", {{"name", "a.txt"}}}}, "File updated", "a.txt — updated", AppStatusTone::info},
        {{{"type", "file:created"}}, "New file", "New file", AppStatusTone::info},
        {{{"type", "file:created"}, {"data", {{"name", "x"}, {"system", true}}}}, nullptr, nullptr, AppStatusTone::info},
        {{{"type", "drive:connected"}}, nullptr, nullptr, AppStatusTone::info},
    };
    for (const auto &c : cases) {
        const auto made = liveEntryFromEvent(c.event, QStringLiteral("n7"), t0);
        // A null subject marks a case with no entry; ASSERT stops the loop before a missing entry
        // is read.
        ASSERT_EQ(made.has_value(), c.subject != nullptr) << c.event.dump();
        if (!made)
            continue;
        EXPECT_EQ(made->subject, QString::fromUtf8(c.subject)) << c.event.dump();
        EXPECT_EQ(made->body, QString::fromUtf8(c.body)) << c.event.dump();
        EXPECT_EQ(made->tone, c.tone) << c.event.dump();
        EXPECT_EQ(made->id, "n7");
        EXPECT_FALSE(made->fromHistory);
        EXPECT_FALSE(made->read);
        // When the event has no timestamp, the time passed in (t0) is used.
        EXPECT_EQ(made->createdAt, t0);
    }
    // A timestamp in the event takes the place of the time passed in.
    const auto stamped = liveEntryFromEvent(Json{{"type", "alert:new"}, {"timestamp", "2026-03-01T08:00:00Z"}},
                                            QStringLiteral("n0"), t0);
    EXPECT_EQ(stamped->createdAt, *Timestamp::parseIso8601(u"2026-03-01T08:00:00Z"));
}

} // namespace
} // namespace kestrova
