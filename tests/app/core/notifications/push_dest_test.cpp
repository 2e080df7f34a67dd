/*
 * Checks the text forms used to route notifications: PushDest wire names, "push:" payloads parsed
 * into a PushTarget, the id LocalNotifier gives each channel and route, and the short
 * relative-time label. Wire names that do not match, including those that differ only in case,
 * fall back to the notification list. Everything after the destination's colon is the NAS id, so
 * the id may itself contain colons, and an empty id counts as none.
 */
#include "core/notifications/local_notifier.h"
#include "core/notifications/push_dest.h"
#include "core/notifications/relative_time_label.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

TEST(PushDestTest, WireNamesReadBackAndAnythingElseIsTheNotificationList)
{
    // Round-trips each value from 0 up to update.
    for (int value = 0; value <= int(PushDest::update); ++value) {
        const auto dest = PushDest(value);
        EXPECT_EQ(parsePushDest(pushDestWireName(dest)), dest) << pushDestWireName(dest).toStdString();
    }
    EXPECT_EQ(pushDestWireName(PushDest::diskHealth), "disk_health");
    // Matching is case-sensitive, so "Drives" does not name drives.
    EXPECT_EQ(parsePushDest("Drives"), PushDest::notifications);
    EXPECT_EQ(parsePushDest(""), PushDest::notifications);
}

TEST(PushDestTest, PayloadsGiveTargets)
{
    const struct {
        const char *payload;
        std::optional<PushTarget> target;
    } cases[] = {
        {"push:drives:nas-7", PushTarget{PushDest::drives, QStringLiteral("nas-7")}},
        {"push:drives:", PushTarget{PushDest::drives, std::nullopt}},
        {"push:drives", PushTarget{PushDest::drives, std::nullopt}},
        {"push:reports:a:b", PushTarget{PushDest::reports, QStringLiteral("a:b")}},
        {"push:somewhere", PushTarget{PushDest::notifications, std::nullopt}},
        {"push:", PushTarget{PushDest::notifications, std::nullopt}},
        {"/settings/sync", std::nullopt},
        {"PUSH:drives", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PushTarget::fromPayload(QString::fromLatin1(c.payload)), c.target) << c.payload;
}

TEST(LocalNotifierIdTest, OneIdPerChannelAndOnePerBackupReviewRoute)
{
    // The fixed channel ids are 1 to 4.
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::phoneBackupResults, QStringLiteral("/backups/b1")), 1);
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::serverPush, std::nullopt), 2);
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::offlineSync, std::nullopt), 3);
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, std::nullopt), 4);

    // h = (h * 31 + unit) mod 100000 over "/b": 47, then 47 * 31 + 98 = 1555.
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, QStringLiteral("/b")), 2555);
    const QString route = QStringLiteral("/backups/ünïcode-backup-0123456789/review");
    const int id = LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, route);
    // Route ids lie in 1000 to 100999, above the fixed channel ids.
    EXPECT_GE(id, 1000);
    EXPECT_LT(id, 1000 + 100000);
    EXPECT_EQ(LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, route), id);
    EXPECT_NE(LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, QStringLiteral("/backups/b2/review")),
              LocalNotifier::notificationIdFor(LocalNotificationChannel::backupReview, QStringLiteral("/backups/b3/review")));
}

TEST(RelativeTimeLabelTest, WholeUnitsTruncated)
{
    // A fixed now keeps each age exact.
    const Timestamp now = Timestamp::fromSecondsSinceEpoch(1'800'000'000);
    const struct {
        std::chrono::seconds age;
        const char *label;
    } cases[] = {
        {-5min, "now"}, {0s, "now"}, {59s, "now"}, {60s, "1m ago"}, {59min + 59s, "59m ago"},
        {60min, "1h ago"}, {90min, "1h ago"}, {23h + 59min, "23h ago"}, {24h, "1d ago"}, {47h, "1d ago"},
        {48h, "2d ago"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(relativeTimeLabel(now - c.age, now), QString::fromLatin1(c.label)) << c.age.count();
}

} // namespace
} // namespace kestrova
