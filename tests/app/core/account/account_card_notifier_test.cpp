/*
 * Checks the states the account-card notifier goes through: the signed-in user's cached card is
 * shown at construction, the cloud's card replaces it through the changed signal, a refresh that
 * fails keeps the shown card, and a refresh that finds no card clears it.
 */
#include "card_fixtures.h"

#include "core/account/account_card_notifier.h"
#include "support/task_outcome.h"

namespace kestrova {
namespace {

using testing::fullEntry;
using testing::lanOnlyEntry;
using testing::runTask;
using testing::waitUntil;

using AccountCardNotifierTest = testing::CardStoreFixture;

// Device ids in card order; an empty list when the state holds no card.
QStringList deviceIds(const AccountCardState &state)
{
    QStringList ids;
    if (state.card) {
        for (const CardNasEntry &entry : state.card->nases())
            ids.append(entry.deviceId);
    }
    return ids;
}

TEST_F(AccountCardNotifierTest, ShowsTheUsersCachedCardFirstThenTheCloudsCard)
{
    cacheCard(AccountCard(std::nullopt, {lanOnlyEntry(QStringLiteral("cached"))}, std::nullopt),
              QStringLiteral("uid-1"));
    setCloudCard(AccountCard(std::nullopt, {fullEntry(QStringLiteral("cloud"))}, std::nullopt), 1);

    // The cached copy is at hand at once (in-memory storage); the cloud answers later.
    AccountCardNotifier notifier(store);
    EXPECT_FALSE(notifier.state().loading);
    QList<QStringList> seen{deviceIds(notifier.state())};
    QObject::connect(&notifier, &AccountCardNotifier::changed,
                     [&] { seen.append(deviceIds(notifier.state())); });
    // waitUntil pumps real events; two entries mean the initial state plus exactly one change.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QList<QStringList>{{QStringLiteral("cached")}, {QStringLiteral("cloud")}}));

    // A refresh that fails keeps the value; one that finds no card clears it.
    const Json unreadable = Json::parse(R"({"schema":2,"nases":{"x":{"lan":{"port":"7070"}}}})");
    // The port given as text makes the document undecodable, so this refresh fails.
    cloud.answerNext("GET", "/v1/account-card", 200, Json{{"doc", unreadable}, {"version", 2}});
    runTask(notifier.refresh());
    EXPECT_EQ(deviceIds(notifier.state()), QStringList{QStringLiteral("cloud")});
    // A 404 answers that the user has no card at all, which the notifier shows as no card.
    cloud.answerNext("GET", "/v1/account-card", 404, Json{{"code", "NOT_FOUND"}});
    runTask(notifier.refresh());
    EXPECT_FALSE(notifier.state().card);
}

} // namespace
} // namespace kestrova
