// The cloud registry's member list: its answer decoded and sorted, and the
// sheet that shows it, against the fake cloud.

#include "cloud/fake_cloud.h"
#include "core/api/cloud_api_client_provider.h"
#include "core/events/event_signals.h"
#include "features/account/cloud_member.h"
#include "support/fake_firebase_auth.h"
#include "support/qml_screen.h"
#include "support/screenshots.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/virtual_time_task.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::FakeCloud;
using testing::waitUntil;

// Checks how a registry's member list is decoded from the cloud's JSON answer and how the members
// sheet shows it. A table of answers drives decodeCloudMembers and compares the decoded names in
// their sorted order, with an empty optional meaning the whole answer is refused. The sheet tests
// build a QML screen whose container is pointed at a fake cloud: the auth service issues tokens
// from that cloud for "uid-1", and the API client sends its requests to it. The sheet is shown
// either inside the "Members" modal, as other screens open it, or on its own, and rows are found
// by object names built from each uid.
QStringList namesOf(const std::optional<CloudMemberList> &members)
{
    QStringList names;
    // value_or turns a refused answer into an empty list, so this returns the names in the
    // decoder's order or nothing at all.
    for (const CloudMember &member : members.value_or(CloudMemberList()))
        names.append(member.displayName);
    return names;
}

TEST(CloudMemberDecodeTest, EntriesNeedTextRoleAndStatusAndSortByJoinThenName)
{
    struct Case {
        const char *what;
        Json answer;
        // An empty optional here means the decoder must refuse the whole answer, which differs
        // from decoding to an empty list.
        std::optional<QStringList> names;
    };
    // Only a top-level array is refused outright; an object with no members, or members that are
    // not an object, decodes to an empty list.
    const std::vector<Case> cases{
        {"no object", Json::array(), std::nullopt},
        {"no members", Json::object(), QStringList()},
        {"members not an object", Json{{"members", Json::array()}}, QStringList()},
        {"invalid entries left out",
         Json{{"members",
               {{"u1", {{"role", "admin"}}},
                {"u2", {{"role", 3}, {"status", "active"}}},
                {"u3", "admin"},
                {"u4", {{"role", "member"}, {"status", "active"}, {"display_name", "Dora"}}}}}},
         QStringList{QStringLiteral("Dora")}},
        {"names stand in from the uid",
         Json{{"members",
               {{"abcdefghijklmnopqrstuvwxyz12", {{"role", "member"}, {"status", "active"}}},
                {"short", {{"role", "member"}, {"status", "active"}, {"display_name", "   "}}}}}},
         QStringList{QStringLiteral("abcdefgh"), QStringLiteral("short")}},
        {"join time first, ties by name, then the rest by name",
         Json{{"members",
               {{"a", {{"role", "member"}, {"status", "active"}, {"display_name", "zed"}}},
                {"b", {{"role", "member"}, {"status", "active"}, {"display_name", "Bea"}, {"joined_at", 2000}}},
                {"c", {{"role", "admin"}, {"status", "active"}, {"display_name", "Al"}, {"joined_at", 2000}}},
                {"d", {{"role", "member"}, {"status", "invited"}, {"display_name", "Cy"}, {"joined_at", 1000}}},
                {"e", {{"role", "member"}, {"status", "active"}, {"display_name", "Zoe"}, {"joined_at", "3000"}}}}}},
         QStringList{QStringLiteral("Cy"), QStringLiteral("Al"), QStringLiteral("Bea"), QStringLiteral("Zoe"),
                     QStringLiteral("zed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto members = decodeCloudMembers(c.answer);
        ASSERT_EQ(members.has_value(), c.names.has_value());
        if (members) {
            EXPECT_EQ(namesOf(members), *c.names);
        }
    }
    // joined_at arrives in milliseconds: 1767225600000 becomes the timestamp 1767225600 seconds.
    const auto joined = decodeCloudMembers(Json{
        {"members", {{"u", {{"role", "admin"}, {"status", "active"}, {"joined_at", 1767225600000}}}}}});
    ASSERT_EQ(joined->size(), 1);
    EXPECT_EQ(joined->at(0).joinedAt, Timestamp::fromSecondsSinceEpoch(1767225600));
}

class CloudMembersSheetTest : public ::testing::Test {
protected:
    // Replaces the auth service and the API client in the screen's container before any QML asks
    // for them, so the sheet talks only to the fake cloud.
    CloudMembersSheetTest()
    {
        Container &c = screen.container;
        c.override(firebaseAuthServiceProvider, [this](Container &) {
            return std::make_unique<testing::FakeFirebaseAuth>(
                QStringLiteral("uid-1"), [this](const QString &uid) { return cloud.issueIdToken(uid.toStdString()); });
        });
        c.override(cloudApiClientProvider, [this](Container &c) {
            CloudApiClient::Options options;
            options.baseUrl = cloud.baseUrl();
            // The token is fetched from the auth service at each request rather than once when the
            // client is built.
            options.tokenSource = [&c] { return c.read(firebaseAuthServiceProvider).getIdToken(); };
            return std::make_unique<CloudApiClient>(c.read(clockProvider), std::move(options));
        });
    }
    // The sheet as other screens open it: in the "Members" modal.
    bool openModal(const char *registryKey)
    {
        // Qt.callLater delays opening the sheet until the root item has finished loading, since
        // the modal needs a completed parent.
        const QString scene = QStringLiteral(R"QML(
            import QtQuick
            import Kestrova.Features
            Item { id: root; Component.onCompleted: Qt.callLater(() => AccountSheets.showCloudMembersSheet(root, "%1")) }
        )QML")
                                  .arg(QLatin1String(registryKey));
        const bool loaded = screen.loadText(scene, {900, 640});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        return loaded;
    }
    bool open(const char *registryKey)
    {
        // Here the sheet is placed directly in the scene, without the modal around it.
        const QString scene = QStringLiteral(R"QML(
            import QtQuick
            import Kestrova.Features
            Item { CloudMembersSheet { width: 420; registryKey: "%1" } }
        )QML")
                                  .arg(QLatin1String(registryKey));
        const bool loaded = screen.loadText(scene, {460, 400});
        if (!loaded)
            ADD_FAILURE() << screen.errors().toStdString();
        return loaded;
    }
    // Each poll first settles the screen so pending QML work runs; the row counts only once it
    // exists and is visible.
    bool showing(const QString &name)
    {
        return waitUntil([&] {
            screen.settle();
            QQuickItem *item = screen.find(name);
            return item && item->isVisible();
        });
    }

    // The cloud is declared before the screen, so it is destroyed after it and stays alive for the
    // container's lambdas that capture it.
    FakeCloud cloud;
    testing::QmlScreen screen;
};

TEST_F(CloudMembersSheetTest, RowsShowNamesJoinDatesRolesAndStatuses)
{
    // Ada has a join time and Bob does not, so only Ada's row should show a join date.
    cloud.setMembers("reg-1", Json{{"members",
                                    {{"uid-ada", {{"role", "admin"}, {"status", "active"}, {"display_name", "Ada"},
                                                  {"joined_at", 1767225600000}}},
                                     {"uid-bob", {{"role", "member"}, {"status", "pending"}, {"display_name", "Bob"}}}}}});
    ASSERT_TRUE(openModal("reg-1"));
    ASSERT_TRUE(showing(QStringLiteral("cloud-member-uid-ada")));
    EXPECT_EQ(screen.find<QObject>(QStringLiteral("app-modal"))->property("title").toString(), QStringLiteral("Members"));
    ASSERT_TRUE(showing(QStringLiteral("cloud-member-uid-bob")));
    QQuickItem *ada = screen.find(QStringLiteral("cloud-member-uid-ada"));
    QQuickItem *bob = screen.find(QStringLiteral("cloud-member-uid-bob"));
    // The sheet shows members in decoded order, so Ada, who has a join time, sits above Bob.
    EXPECT_LT(testing::QmlScreen::sceneRect(ada).top(), testing::QmlScreen::sceneRect(bob).top()) << "joined members first";
    // Gathers the non-empty text of every visible child and the non-empty label of any child,
    // visible or not, to check what each row shows.
    const auto texts = [&](QQuickItem *row) {
        QStringList found;
        for (QQuickItem *item : row->findChildren<QQuickItem *>()) {
            const QVariant text = item->property("text");
            const QVariant label = item->property("label");
            if (item->isVisible() && text.isValid() && !text.toString().isEmpty())
                found.append(text.toString());
            if (label.isValid() && !label.toString().isEmpty())
                found.append(label.toString());
        }
        return found;
    };
    const QStringList adaTexts = texts(ada);
    // The join line is built from the milliseconds value set on Ada's entry.
    EXPECT_TRUE(adaTexts.contains(QStringLiteral("Joined 2026-01-01"))) << adaTexts.join(u'|').toStdString();
    EXPECT_TRUE(adaTexts.contains(QStringLiteral("Admin")));
    EXPECT_TRUE(adaTexts.contains(QStringLiteral("active")));
    const QStringList bobTexts = texts(bob);
    EXPECT_TRUE(bobTexts.contains(QStringLiteral("Member")));
    EXPECT_TRUE(bobTexts.contains(QStringLiteral("pending")));
    // Without a join time the row has no join line at all.
    EXPECT_FALSE(bobTexts.join(u'|').contains(QStringLiteral("Joined")));
    testing::saveScreenshotIfAsked(screen, QStringLiteral("cloud-members"));
}

TEST_F(CloudMembersSheetTest, ARefusalIsUnavailableAndAMembershipEventFetchesAgain)
{
    // The fake cloud refuses a registry it does not hold, so the sheet first shows its unavailable
    // state.
    ASSERT_TRUE(open("reg-unknown")); // the fake refuses a registry it does not hold
    ASSERT_TRUE(showing(QStringLiteral("cloud-members-unavailable")));

    cloud.setMembers("reg-unknown", Json{{"members", Json::object()}});
    // Bumping the members event signal makes the sheet fetch again, now finding an empty member
    // list instead of a refusal.
    bump(screen.container.read(membersEventSignalProvider));
    ASSERT_TRUE(showing(QStringLiteral("cloud-members-empty")));
    // The empty state replaces the unavailable state rather than appearing beside it.
    EXPECT_FALSE(screen.find(QStringLiteral("cloud-members-unavailable"))->isVisible());
}

} // namespace
} // namespace kestrova
