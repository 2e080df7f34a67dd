/*
 * Checks how a user id becomes a per-user directory name and how the list of signed-in users is
 * kept on disk. UserNamespace makes a slug of "u-" plus hex digits of the id's SHA-256 and puts
 * each user's directory under a kestrova-users root. currentAppSupportRoot returns the base
 * directory until a user id is set. After that it waits on the gate set before the call, then
 * returns that user's directory. UsersRegistry keeps users.json in the root, keyed by slug,
 * holding the uid and the local time of the last sign-in, and treats a damaged file as holding
 * nobody.
 */
#include "platform/async/shared_result.h"
#include "core/identity/user_namespace.h"
#include "core/identity/users_registry.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

TEST(UserNamespaceTest, SlugIsTheFirst16HexDigitsOfTheIdsSha256)
{
    const struct {
        QString uid;
        QString slug;
    } cases[] = {
        {"alice", "u-2bd806c97f0e00af"},
        {"bob", "u-81b637d8fcd2c6da"},
        {QString::fromUtf8("zo\xc3\xab"), "u-2752b88686847fa5"}, // hashed as UTF-8
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UserNamespace::slugFor(c.uid), c.slug);
        // 18 characters are the two-character "u-" prefix plus 16 hex digits.
        EXPECT_EQ(UserNamespace::slugFor(c.uid).size(), 18); // 64 bits of the digest
    }

    const UserNamespace ns("/data/app");
    EXPECT_EQ(ns.rootDir(), "/data/app/kestrova-users");
    EXPECT_EQ(ns.dirForUid("alice"), "/data/app/kestrova-users/u-2bd806c97f0e00af");
    EXPECT_FALSE(QDir(ns.rootDir()).exists()); // naming creates nothing
}

TEST(UserNamespaceTest, CurrentRootIsTheSupportDirectoryUntilSomeoneSignsInThenWaitsForTheGate)
{
    UserNamespace ns("/data/app");
    // share wraps the task so the test can poll it with isDone and read it with get.
    auto nobody = share(ns.currentAppSupportRoot());
    ASSERT_TRUE(nobody->isDone()); // no wait at all
    EXPECT_EQ(nobody->get(), "/data/app");
    EXPECT_EQ(share(ns.currentAppSupportRoot())->get(), "/data/app"); // asking again gives the same

    ns.setCurrentUserId("alice");
    auto gate = std::make_shared<Completion>();
    ns.gateOn(gate);
    // This request keeps the uid and the gate that are current at this moment, so later calls to
    // setCurrentUserId and gateOn do not change it.
    auto alice = share(ns.currentAppSupportRoot());
    // Someone else signs in while the first caller waits: that caller still
    // gets the directory of the user current when it asked.
    ns.setCurrentUserId("bob");
    // Nothing ever completes this gate, so alice's request would hang if it waited on it.
    ns.gateOn(std::make_shared<Completion>());
    testing::VirtualClock::settle();
    // Settling alone does not finish the request while its gate is still incomplete.
    EXPECT_FALSE(alice->isDone());
    gate->complete();
    testing::VirtualClock::settle();
    ASSERT_TRUE(alice->isDone());
    EXPECT_EQ(alice->get(), ns.dirForUid("alice"));

    // A gate over a failing operation still opens.
    ns.gateOn([]() -> QCoro::Task<> { throw std::runtime_error("migration failed"); co_return; }());
    auto bob = share(ns.currentAppSupportRoot());
    testing::VirtualClock::settle();
    ASSERT_TRUE(bob->isDone());
    // The request resolves even though bob's earlier gate never completed, because it waits only
    // on the gate set just before it.
    EXPECT_EQ(bob->get(), ns.dirForUid("bob"));
}

class UsersRegistryTest : public ::testing::Test {
protected:
    // Returns an empty array when the file is missing or cannot be opened, so tests can compare
    // exact bytes before and after a call.
    QByteArray fileBytes() const
    {
        QFile file(registry.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    UserNamespace ns{tmp.path()};
    testing::VirtualClock clock;
    // Members are built in declaration order, so tmp exists before ns takes its path and clock
    // exists before registry takes it.
    UsersRegistry registry{ns, clock};
};

TEST_F(UsersRegistryTest, RecordsEachUserWithTheLocalTimeOfTheLastSignIn)
{
    EXPECT_TRUE(registry.all().isEmpty());
    registry.recordSeen("alice");
    // The first recordSeen creates the root directory and users.json.
    EXPECT_TRUE(QFile::exists(ns.rootDir() + "/users.json"));
    const QString first = registry.all().value("u-2bd806c97f0e00af").lastSeenAt;
    EXPECT_EQ(first, clock.now().toLocal().toIso8601());
    // The time is stored as local ISO 8601 text, not as UTC with a Z suffix.
    EXPECT_FALSE(first.endsWith('Z'));

    clock.advance(1h);
    registry.recordSeen("bob");
    // Recording alice again rewrites her entry with the time one hour later, and the count stays
    // at two.
    registry.recordSeen("alice");
    const auto users = registry.all();
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users.value("u-2bd806c97f0e00af"), (SeenUser{"alice", clock.now().toLocal().toIso8601()}));
    EXPECT_EQ(users.value("u-81b637d8fcd2c6da").uid, "bob");
}

TEST_F(UsersRegistryTest, ForgettingTheLastUserDeletesTheFileAndAnUnlistedSlugChangesNothing)
{
    registry.recordSeen("alice");
    registry.recordSeen("bob");
    const QByteArray before = fileBytes();
    // Forgetting a slug that is not listed leaves the file byte for byte unchanged.
    registry.forgetSlug("u-0000000000000000");
    EXPECT_EQ(fileBytes(), before);

    registry.forgetSlug(UserNamespace::slugFor("alice"));
    EXPECT_EQ(registry.all().keys(), QStringList{"u-81b637d8fcd2c6da"});
    registry.forgetSlug(UserNamespace::slugFor("bob"));
    EXPECT_FALSE(QFile::exists(registry.filePath()));
    // Removing the last entry deletes users.json but keeps the root directory.
    EXPECT_TRUE(QDir(ns.rootDir()).exists());
}

TEST_F(UsersRegistryTest, AnUnreadableFileReadsAsNobodyAndIsReplacedOnTheNextSignIn)
{
    ASSERT_TRUE(QDir().mkpath(ns.rootDir()));
    // Plain text and a JSON array that is not an object both read as no users.
    for (const QByteArray &content : {QByteArray("not json"), QByteArray("[1,2]")}) {
        QFile file(registry.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_TRUE(registry.all().isEmpty());
    }
    // The next sign-in replaces the unreadable content with a fresh file.
    registry.recordSeen("alice");
    EXPECT_EQ(registry.all().size(), 1);

    // Entries of the wrong shape name nobody but are not thrown away.
    QFile file(registry.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "u-x" is a number, and "u-y" has a non-text uid and no lastSeenAt, so only the well-formed
    // entry is listed.
    file.write(R"({"u-x": 3, "u-y": {"uid": 4}, "u-2bd806c97f0e00af": {"uid": "alice", "lastSeenAt": "t"}})");
    file.close();
    EXPECT_EQ(registry.all().keys(), QStringList{"u-2bd806c97f0e00af"});
    registry.recordSeen("bob");
    // Malformed entries survive a rewrite, written in compact form without spaces.
    EXPECT_TRUE(fileBytes().contains("\"u-x\":3"));
}

} // namespace
} // namespace kestrova
