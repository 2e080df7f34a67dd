/*
 * Exercises the offline queue of file changes. Changes made while the NAS is unreachable are kept
 * in order, written to a JSON state file in the data directory, and replayed to a fake NAS once
 * the route comes online. The fixture simulates a restart by booting a fresh dependency container
 * over the same secure storage and data directory. Each boot swaps in a virtual clock, a
 * controllable active route, a user namespace and, optionally, an HTTP files client, then waits
 * for the queue to restore its stored state. Tests move the route between offline and online and
 * script NAS replies. They then check what was sent, what stays queued, what the rejection
 * listener receives and what reaches the disk.
 */
#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/file_mutations.h"
#include "core/api/offline_queue.h"
#include "core/api/offline_queue_store.h"
#include "core/identity/local_identity_wipes.h"
#include "core/identity/user_namespace.h"
#include "nas/fake_nas.h"
#include "nas/http_file_mutations.h"
#include "platform/async/completion.h"
#include "platform/files/json_state_file.h"
#include "support/fake_active_route.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::waitUntil;

class OfflineQueueTest : public ::testing::Test {
protected:
    // Boots once, then saves a token pair issued by the fake NAS through the token store, so the
    // files client has tokens the fake NAS knows.
    OfflineQueueTest()
    {
        boot();
        const auto tokens = nas.issueTokens();
        runTask(container->read(tokenStoreProvider).save(tokens.access, tokens.refresh));
    }

    // Starts the application's objects afresh (a restart) over the same
    // storage and data directory; the NAS is offline unless `onlineAt` is
    // given. The active NAS is `activeNas`, the signed-in user `signedInAs`.
    void boot(bool withFilesClient = true, const QString &onlineAt = {})
    {
        // Assigning replaces and destroys the previous container, so the earlier run's objects are
        // gone before the new run reads anything from storage.
        container = std::make_unique<Container>();
        storage.installIn(*container);
        // clock and route keep raw pointers into objects the container owns. They stay valid only
        // until the next boot replaces the container.
        container->override(clockProvider, [this](Container &) {
            auto made = std::make_unique<testing::VirtualClock>();
            clock = made.get();
            return std::unique_ptr<Clock>(std::move(made));
        });
        container->override(activeRouteProvider, [this, onlineAt](Container &) {
            auto made = std::make_unique<testing::FakeActiveRoute>();
            made->setHasActiveProfile(true);
            made->setActiveNasId(activeNas);
            // The route starts offline unless a base URL is given; tests then go online themselves
            // or through reconnect.
            if (!onlineAt.isEmpty())
                made->goOnline(onlineAt);
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        container->override(userNamespaceProvider, [this](Container &) {
            auto made = std::make_unique<UserNamespace>(dataDir.path());
            made->setCurrentUserId(signedInAs);
            return made;
        });
        // Without this override, the test that has no files client expects changes to stay queued
        // with nothing sent.
        if (withFilesClient)
            container->override(fileMutationsProvider, [](Container &c) {
                // The client is fetched from the dio provider on every call instead of once, and c
                // is the container passed to the factory.
                return std::make_unique<testing::HttpFileMutations>([&c] { return c.read(dioProvider).client(); });
            });
        // Forces the route to be built, so the route pointer is set before any test uses it.
        container->read(activeRouteProvider);
        // Waits for the queue to load what the previous run stored; tests inspect mutations right
        // after boot.
        runTask(queue().restored());
    }

    OfflineQueue &queue() { return container->read(offlineQueueProvider); }
    void reconnect()
    {
        // Going offline first matters, because only a move away from offline starts a replay.
        route->goOffline();
        route->goOnline(nas.baseUrl());
    }
    QStringList queuedIds()
    {
        QStringList ids;
        for (const auto &m : queue().mutations())
            ids << m.id;
        return ids;
    }
    std::vector<std::string> sentOps()
    {
        std::vector<std::string> ops;
        for (const auto &op : nas.fileOperations())
            ops.push_back(op["op"].get<std::string>() + ":" + op.value("name", op.value("dest_parent_id", "")));
        return ops;
    }
    QString filePath() const { return QDir(dataDir.path()).filePath(OfflineQueueStore::fileName); }
    // What is on disk once the queue has stored everything.
    Json stored()
    {
        // The queue stores changes off the caller's turn, so this waits for pending writes before
        // reading. With no container, it reads the file as the last run left it.
        if (container)
            runTask(queue().saved());
        return JsonStateFile(filePath()).read();
    }
    void listenForRejections()
    {
        // Each call to the listener appends one batch, so handed keeps batch boundaries for tests
        // that count deliveries.
        queue().setRejectionListener([this](const std::vector<RejectedMutation> &list) { handed.push_back(list); });
    }
    // Returns -1 for an empty queue, so a wait for a count of attempts never matches once the
    // queue has drained.
    int attemptsOfFirst() { return queue().mutations().empty() ? -1 : queue().mutations().front().attempts; }
    QStringList handedIds() const
    {
        QStringList ids;
        for (const auto &list : handed)
            for (const auto &m : list)
                ids << m.id;
        return ids;
    }

    QString addRename(const QString &id, const QString &name)
    {
        // The version 3 is what the NAS must receive as expected_version. The label stays "a.txt"
        // whatever the new name, and the rejection checks rely on that.
        return queue().add(MutationType::rename, {{"id", json::utf8(id)}, {"name", json::utf8(name)}, {"version", 3}, {"label", "a.txt"}});
    }
    QString addMkdir(const QString &name)
    {
        return queue().add(MutationType::mkdir, {{"parentId", "root"}, {"name", json::utf8(name)}, {"label", json::utf8(name)}});
    }
    FakeNas nas;
    QTemporaryDir dataDir;
    testing::TestSecureStorage storage;
    QString activeNas = QStringLiteral("nas-1");
    std::optional<QString> signedInAs;
    std::unique_ptr<Container> container;
    testing::VirtualClock *clock = nullptr;
    testing::FakeActiveRoute *route = nullptr;
    // One entry per listener call, each holding the rejections delivered together.
    std::vector<std::vector<RejectedMutation>> handed;
};

TEST_F(OfflineQueueTest, ChangesMadeOfflineReplayInTheirOrderWhenTheNasComesBack)
{
    queue().add(MutationType::deleteItems, {{"ids", {"f1", "f2"}}, {"label", "two files"}});
    addRename(QStringLiteral("f3"), QStringLiteral("b.txt"));
    addMkdir(QStringLiteral("Photos"));
    queue().add(MutationType::move, {{"ids", {"f4"}}, {"destId", "dir-9"}, {"label", "c"}});
    queue().add(MutationType::copy, {{"ids", {"f5"}}, {"destId", "dir-8"}, {"label", "d"}});
    EXPECT_EQ(queue().mutations().size(), 5u);
    EXPECT_TRUE(nas.fileOperations().empty());

    // Nothing is sent until this point; going online is what starts the replay.
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return nas.fileOperations().size() == 5 && queue().mutations().empty(); }));
    const auto ops = nas.fileOperations();
    // Payload keys are renamed on the way out: ids becomes file_ids, destId becomes
    // dest_parent_id, parentId becomes parent_id and version becomes expected_version.
    EXPECT_EQ(ops[0], (Json{{"op", "delete"}, {"file_ids", {"f1", "f2"}}}));
    EXPECT_EQ(ops[1], (Json{{"op", "rename"}, {"id", "f3"}, {"name", "b.txt"}, {"expected_version", 3}}));
    EXPECT_EQ(ops[2], (Json{{"op", "mkdir"}, {"parent_id", "root"}, {"name", "Photos"}}));
    EXPECT_EQ(ops[3], (Json{{"op", "move"}, {"file_ids", {"f4"}}, {"dest_parent_id", "dir-9"}}));
    EXPECT_EQ(ops[4], (Json{{"op", "copy"}, {"file_ids", {"f5"}}, {"dest_parent_id", "dir-8"}}));
    // A finished replay also leaves an empty queue on disk.
    EXPECT_EQ(stored()["queue"], Json::array());
}

TEST_F(OfflineQueueTest, OnlyAMoveAwayFromOfflineStartsAReplay)
{
    route->goOnline(nas.baseUrl());
    addMkdir(QStringLiteral("A"));
    // Switching transport while online is not a move away from offline, and neither is adding a
    // change while online. So the change still waits.
    route->goOnline(nas.baseUrl(), ConnTransport::p2pDirect);
    // A fixed wait gives a replay time to start if one had been triggered.
    QTest::qWait(100);
    EXPECT_TRUE(nas.fileOperations().empty());
    EXPECT_EQ(queue().mutations().size(), 1u);

    reconnect();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, APassingFailureStopsTheReplayAndNoChangeOvertakesAnEarlierOne)
{
    const QString first = addMkdir(QStringLiteral("A"));
    const QString second = addRename(QStringLiteral("f1"), QStringLiteral("B"));
    const QString third = addMkdir(QStringLiteral("C"));
    // The busy answer is a passing failure. The rename stays queued and the replay stops there, so
    // C, though ready, is not sent ahead of it.
    nas.answerNext("PUT", "/api/v1/files/f1/rename", FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY"})"});

    // The first change is under way when a new one is made.
    nas.holdFileOperations();
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return nas.heldFileOperations() == 1; }));
    // Added mid-replay, D goes to the end of the queue and does not join the running pass.
    const QString madeDuringReplay = addMkdir(QStringLiteral("D"));
    nas.releaseFileOperations();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().size() == 3 && nas.seen("/api/v1/files/f1/rename").size() == 1; }));
    // A short pause confirms nothing else goes out after the failure.
    QTest::qWait(50);
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
    EXPECT_EQ(queuedIds(), (QStringList{second, third, madeDuringReplay}));
    EXPECT_EQ(stored()["queue"].size(), 3u);

    // The next move back online resumes from the rename, in the original order.
    reconnect();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), (std::vector<std::string>{"mkdir:A", "rename:B", "mkdir:C", "mkdir:D"}));
    EXPECT_NE(first, second);
}

TEST_F(OfflineQueueTest, NoAnswerAtAllIsPassingToo)
{
    addMkdir(QStringLiteral("A"));
    route->goOnline(QStringLiteral("http://127.0.0.1:1")); // refused at once
    QTest::qWait(200);
    EXPECT_EQ(queue().mutations().size(), 1u);
    reconnect();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, RefusedChangesGoToTheListenerOnceAndTheReplayGoesOn)
{
    std::vector<std::vector<RejectedMutation>> handed;
    queue().setRejectionListener([&](const std::vector<RejectedMutation> &list) { handed.push_back(list); });
    const QString refused = addRename(QStringLiteral("f1"), QStringLiteral("B"));
    // A delete whose ids is not a list cannot be sent. It is rejected without reaching the NAS.
    const QString unreadable = queue().add(MutationType::deleteItems, {{"ids", "not a list"}, {"label", "x"}});
    addMkdir(QStringLiteral("C"));
    // A version conflict is a refusal, not a passing failure. The rename is handed over and the
    // replay goes on to C.
    nas.answerNext("PUT", "/api/v1/files/f1/rename", FakeReply{409, R"({"error_code":"CONFLICT_VERSION"})"});

    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty() && !handed.empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:C"});
    ASSERT_EQ(handed.size(), 1u);
    // Both rejections of one replay arrive in a single batch, in queue order.
    ASSERT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(handed[0][0].id, refused);
    EXPECT_EQ(handed[0][0].type, MutationType::rename);
    EXPECT_EQ(handed[0][0].payload["label"], "a.txt");
    EXPECT_EQ(handed[0][1].id, unreadable);
    // Rejections already handed to a listener are not kept as well.
    EXPECT_TRUE(queue().keptRejections().empty());
}

TEST_F(OfflineQueueTest, RejectionsWaitForAListenerEvenAcrossARestart)
{
    const QString refused = addMkdir(QStringLiteral("Taken"));
    nas.answerNext("POST", "/api/v1/files/mkdir", FakeReply{409, R"({"error_code":"CONFLICT_NAME_EXISTS"})"});
    route->goOnline(nas.baseUrl());
    // With no listener set, the refused change is kept, not dropped.
    ASSERT_TRUE(waitUntil([&] { return queue().keptRejections().size() == 1; }));

    boot();
    ASSERT_EQ(queue().keptRejections().size(), 1u);
    std::vector<RejectedMutation> handed;
    // Setting a listener hands over the kept rejections at once, so handed is checked without any
    // waiting.
    queue().setRejectionListener([&](const std::vector<RejectedMutation> &list) { handed = list; });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].id, refused);
    // Once handed over, the rejections are also cleared from disk.
    EXPECT_EQ(stored()["rejected"], Json::array());
}

TEST_F(OfflineQueueTest, TheQueueSurvivesARestartAndReplaysInOrder)
{
    const QStringList ids{addMkdir(QStringLiteral("A")), addRename(QStringLiteral("f1"), QStringLiteral("B")),
                          addMkdir(QStringLiteral("C"))};
    boot();
    EXPECT_EQ(queuedIds(), ids);
    // The id counter resumes past the stored ids after the restart, so a new id cannot collide
    // with an old one.
    const QString later = addMkdir(QStringLiteral("D"));
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), (std::vector<std::string>{"mkdir:A", "rename:B", "mkdir:C", "mkdir:D"}));
    EXPECT_FALSE(ids.contains(later)) << "ids stay unique across a restart";
}

TEST_F(OfflineQueueTest, ChangesRestoredWhileTheNasIsReachableAreSentWithoutAReconnection)
{
    addMkdir(QStringLiteral("A"));
    // The route is already online at boot, so the restored change is sent with no
    // offline-to-online move.
    boot(true, nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, WithoutAFilesClientChangesStayQueued)
{
    boot(false);
    addMkdir(QStringLiteral("A"));
    route->goOnline(nas.baseUrl());
    // processQueue is called directly so the test does not depend on a reconnection.
    runTask(queue().processQueue());
    EXPECT_EQ(queue().mutations().size(), 1u);
    // With no client, no attempt is counted and nothing is rejected.
    EXPECT_EQ(queue().mutations()[0].attempts, 0) << "nothing was sent";
    EXPECT_TRUE(queue().keptRejections().empty());
}

TEST_F(OfflineQueueTest, IdsAreTheTimeInMillisecondsAndARisingCounter)
{
    const QString a = addMkdir(QStringLiteral("A"));
    const QString b = addMkdir(QStringLiteral("B"));
    const QRegularExpression shape(QStringLiteral("^(\\d{13})-(\\d+)$"));
    const auto ma = shape.match(a);
    const auto mb = shape.match(b);
    ASSERT_TRUE(ma.hasMatch());
    ASSERT_TRUE(mb.hasMatch());
    // The first part is the virtual clock's time in whole milliseconds. Both ids share it and the
    // counter rises 1, 2, giving ids of the form <ms>-1 and <ms>-2.
    EXPECT_EQ(ma.captured(1), QString::number(container->read(clockProvider).now().microsSinceEpoch() / 1000));
    EXPECT_EQ(ma.captured(1), mb.captured(1)) << "same millisecond";
    EXPECT_EQ(ma.captured(2), QStringLiteral("1"));
    EXPECT_EQ(mb.captured(2), QStringLiteral("2"));
}

TEST_F(OfflineQueueTest, AnUnreadableStoredQueueStartsEmpty)
{
    // The container is dropped first so that no live queue overwrites the file written next.
    container.reset();
    QFile file(QDir(dataDir.path()).filePath(OfflineQueueStore::fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Text that is not JSON at all makes the queue start empty rather than fail.
    file.write("{ not json");
    file.close();
    boot();
    EXPECT_TRUE(queue().mutations().empty());

    container.reset();
    // Of the three entries, only the mkdir that names a NAS survives. The unknown type and the
    // bare string are dropped.
    JsonStateFile(file.fileName())
        .write(Json{{"queue",
                     {{{"id", "1-1"}, {"type", "explode"}, {"payload", Json::object()}},
                      {{"id", "1-2"}, {"type", "mkdir"}, {"payload", {{"parentId", "r"}, {"name", "ok"}}}, {"nasId", "nas-1"}},
                      "junk"}}});
    boot();
    ASSERT_EQ(queue().mutations().size(), 1u);
    EXPECT_EQ(queue().mutations()[0].id, QStringLiteral("1-2"));
}

TEST(OfflineQueueRetryTest, RetriesWaitFiveSecondsAndDoubleUpToFiveMinutes)
{
    // The wait is 5 s doubled per earlier attempt and capped at 300 s. Attempt 3 gives 5·2² = 20
    // s, attempt 6 gives 5·2⁵ = 160 s, and attempt 7 would be 320 s but is held at 300 s.
    const std::vector<std::pair<int, std::chrono::milliseconds>> waits{
        {1, 5s}, {2, 10s}, {3, 20s}, {6, 160s}, {7, 300s}, {19, 300s}};
    for (const auto &[attempts, wait] : waits)
        EXPECT_EQ(OfflineQueue::retryDelay(attempts), wait) << attempts;
}

TEST_F(OfflineQueueTest, AChangeThatKeepsFailingIsRetriedWhileOnlineAndGivenUpAfterTwentyAttempts)
{
    testing::LogCapture log;
    listenForRejections();
    const QString stuck = addRename(QStringLiteral("f1"), QStringLiteral("B"));
    addMkdir(QStringLiteral("C"));
    const std::string renamePath = "/api/v1/files/f1/rename";
    // Twenty busy answers make every attempt at the rename fail in the same passing way.
    for (int i = 0; i < 20; ++i)
        nas.answerNext("PUT", renamePath, FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY"})"});

    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return attemptsOfFirst() == 1; }));
    // Advancing to 1 ms short of the first wait must not trigger a retry.
    clock->advance(OfflineQueue::retryDelay(1) - 1ms);
    QTest::qWait(50);
    EXPECT_EQ(nas.seen(renamePath).size(), 1u) << "no retry before the back-off ends";

    // The final millisecond completes the 5 s wait, and the second attempt starts.
    clock->advance(1ms);
    for (int attempt = 2; attempt < OfflineQueue::maxAttempts; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return attemptsOfFirst() == attempt; })) << attempt;
        // Each failed attempt's count reaches the disk, so the count survives a restart.
        EXPECT_EQ(stored()["queue"][0]["attempts"], attempt);
        EXPECT_TRUE(nas.fileOperations().empty()) << "the later change waits behind it";
        // Advancing by exactly this attempt's delay triggers the next attempt.
        clock->advance(OfflineQueue::retryDelay(attempt));
    }
    // The twentieth failure gives the rename up, which frees the queue for C.
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(nas.seen(renamePath).size(), 20u);
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:C"});
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    EXPECT_EQ(handed[0][0].id, stuck);
    EXPECT_EQ(handed[0][0].type, MutationType::rename);
    EXPECT_EQ(handed[0][0].payload["label"], "a.txt");
    EXPECT_TRUE(log.messages(QStringLiteral("offline_queue"))
                    .contains(QStringLiteral("gave up a change made offline after 20 failed attempts (UNAVAILABLE_BUSY)")));
}

TEST_F(OfflineQueueTest, AttemptsSurviveARestart)
{
    addMkdir(QStringLiteral("A"));
    // A storage-full answer is a passing failure: the change stays queued with one counted
    // attempt.
    nas.answerNext("POST", "/api/v1/files/mkdir", FakeReply{507, R"({"error_code":"STORAGE_FULL"})"});
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return attemptsOfFirst() == 1; }));
    boot();
    ASSERT_EQ(queue().mutations().size(), 1u);
    EXPECT_EQ(queue().mutations()[0].attempts, 1);
}

TEST_F(OfflineQueueTest, ChangesGoOnlyToTheNasTheyWereMadeOn)
{
    const QString a1 = addMkdir(QStringLiteral("A1"));
    route->setActiveNasId(QStringLiteral("nas-2"));
    addMkdir(QStringLiteral("B1"));
    route->setActiveNasId(QStringLiteral("nas-1"));
    const QString a2 = addMkdir(QStringLiteral("A2"));
    // Each change records the NAS that was active when it was made.
    EXPECT_EQ(stored()["queue"][0]["nasId"], "nas-1");
    EXPECT_EQ(stored()["queue"][1]["nasId"], "nas-2");

    route->setActiveNasId(QStringLiteral("nas-2"));
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().size() == 2; }));
    // A direct run, after the NAS-2 replay, confirms that NAS-1's changes still do not go out.
    runTask(queue().processQueue());
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:B1"});
    EXPECT_EQ(queuedIds(), (QStringList{a1, a2})) << "the other NAS's changes wait in their order";

    // The route moves on to the other NAS without going offline.
    route->setActiveNasId(QStringLiteral("nas-1"));
    // A new active NAS while the route stays online is enough to send that NAS's waiting changes,
    // in order.
    route->goOnline(nas.baseUrl(), ConnTransport::p2pDirect);
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), (std::vector<std::string>{"mkdir:B1", "mkdir:A1", "mkdir:A2"}));
}

TEST_F(OfflineQueueTest, AfterARestartChangesWaitForTheirOwnNas)
{
    const QString made = addMkdir(QStringLiteral("A"));
    activeNas = QStringLiteral("nas-2");
    // After the restart a different NAS is active, so the restored change is held even though the
    // route is online.
    boot(true, nas.baseUrl());
    runTask(queue().processQueue());
    EXPECT_TRUE(nas.fileOperations().empty());
    EXPECT_EQ(queuedIds(), QStringList{made});

    activeNas = QStringLiteral("nas-1");
    // Booting again with the change's own NAS active sends it.
    boot(true, nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, AChangeGoesOutOnlyInTheSessionOfTheUserWhoMadeIt)
{
    auto &users = container->read(userNamespaceProvider);
    users.setCurrentUserId(QStringLiteral("alice"));
    addMkdir(QStringLiteral("A"));
    // Each change records the namespace slug of the user who made it.
    EXPECT_EQ(stored()["queue"][0]["namespace"], UserNamespace::slugFor(QStringLiteral("alice")).toStdString());

    // The change is held both for a different signed-in user and when nobody is signed in.
    for (const std::optional<QString> &other : {std::optional<QString>(QStringLiteral("bob")), std::optional<QString>()}) {
        users.setCurrentUserId(other);
        reconnect();
        runTask(queue().processQueue());
        EXPECT_TRUE(nas.fileOperations().empty()) << other.value_or(QStringLiteral("nobody")).toStdString();
        EXPECT_EQ(queue().mutations().size(), 1u);
    }

    users.setCurrentUserId(QStringLiteral("alice"));
    reconnect();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, AChangeMadeWithNoNasActiveIsRejected)
{
    listenForRejections();
    // With no active profile there is no NAS to bind the change to. The change is rejected at once
    // and never enters the queue.
    route->setHasActiveProfile(false);
    const QString id = addMkdir(QStringLiteral("A"));
    EXPECT_TRUE(queue().mutations().empty());
    ASSERT_TRUE(waitUntil([&] { return !handed.empty(); }));
    EXPECT_EQ(handedIds(), QStringList{id});
}

TEST_F(OfflineQueueTest, QueueFilesOfEarlierVersionsLoadAndTheirChangesComeBackRejected)
{
    container.reset();
    // Every stored entry in this test lacks a NAS id.
    const Json mkdir{{"parentId", "r"}, {"name", "old"}, {"label", "old"}};
    // Written where the queue lived when nobody was signed in, and in the
    // signed-in user's directory; neither names a NAS.
    JsonStateFile(filePath()).write(Json{{"counter", 7},
                                         {"queue", {{{"id", "1-6"}, {"type", "mkdir"}, {"payload", mkdir}}}},
                                         {"rejected", {{{"id", "1-5"}, {"type", "mkdir"}, {"payload", mkdir}}}}});
    signedInAs = QStringLiteral("alice");
    // The per-user file path comes from the namespace's directory for that user.
    const QString userFile = QDir(UserNamespace(dataDir.path()).dirForUid(*signedInAs)).filePath(OfflineQueueStore::fileName);
    JsonStateFile(userFile).write(
        Json{{"counter", 9}, {"queue", {{{"id", "1-9"}, {"type", "mkdir"}, {"payload", mkdir}}}}, {"rejected", Json::array()}});

    boot(true, nas.baseUrl());
    // Entries without a NAS id are not replayed; they all come back as rejections, the queued ones
    // included.
    EXPECT_TRUE(queue().mutations().empty());
    listenForRejections();
    // Setting the listener hands over the rejections from both files at once. The ids are sorted
    // because their order across the two files is not checked.
    QStringList ids = handedIds();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"1-5", "1-6", "1-9"}));
    EXPECT_FALSE(QFileInfo::exists(userFile)) << "read once, then removed";
    EXPECT_EQ(stored()["rejected"], Json::array());
    // The highest stored counter is 9, from the per-user file (the other file holds 7), so the
    // next id ends in 10.
    EXPECT_EQ(addMkdir(QStringLiteral("new")).section(QLatin1Char('-'), 1), QStringLiteral("10"));
    runTask(queue().processQueue());
    // Only the new change reaches the NAS.
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:new"}) << "no old change is sent";
}

TEST_F(OfflineQueueTest, TheIdentityWipeForgetsEveryChangeOnDisk)
{
    addMkdir(QStringLiteral("A"));
    addRename(QStringLiteral("f1"), QStringLiteral("B"));
    nas.answerNext("POST", "/api/v1/files/mkdir", FakeReply{409, R"({"error_code":"CONFLICT_NAME_EXISTS"})"});
    nas.answerNext("PUT", "/api/v1/files/f1/rename", FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY"})"});
    route->goOnline(nas.baseUrl());
    // One change is refused and kept as a rejection; the other is queued with one failed attempt.
    // So the wipe has both kinds to clear.
    ASSERT_TRUE(waitUntil([&] { return queue().keptRejections().size() == 1 && attemptsOfFirst() == 1; }));
    // A change not yet written to disk is added, so the wipe also covers unsaved state.
    addMkdir(QStringLiteral("C"));

    // The wipe is found by its registered name among the wipes, which are listed in the order they
    // run.
    const auto wipes = container->read(localIdentityWipesProvider).inOrder();
    const auto wipe = std::find_if(wipes.begin(), wipes.end(), [](const IdentityWipe &w) { return w.name == "offline changes"; });
    ASSERT_NE(wipe, wipes.end());
    runTask(wipe->run());
    EXPECT_TRUE(queue().mutations().empty());
    EXPECT_TRUE(queue().keptRejections().empty());
    // The file is read directly, without stored(), because the wipe itself must have written the
    // empty state by the time it completes.
    EXPECT_EQ(JsonStateFile(filePath()).read()["queue"], Json::array()) << "on disk once the wipe completes";
    EXPECT_EQ(JsonStateFile(filePath()).read()["rejected"], Json::array());

    // A later run restores nothing and sends nothing.
    boot(true, nas.baseUrl());
    runTask(queue().processQueue());
    EXPECT_TRUE(queue().mutations().empty());
    EXPECT_TRUE(nas.fileOperations().empty());
}

TEST_F(OfflineQueueTest, ABurstOfChangesIsStoredOffTheCallersTurnWithAllOfThemInOrder)
{
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << addMkdir(QStringLiteral("F%1").arg(i));
    // Two hundred adds trigger no write, so adding stays off the disk on the caller's turn.
    EXPECT_FALSE(QFileInfo::exists(filePath())) << "nothing is written while the changes are made";
    QStringList storedIds;
    const Json document = stored();
    for (const Json &entry : document["queue"])
        storedIds << json::text(entry["id"].get<std::string>());
    EXPECT_EQ(storedIds, ids);

    // Changes not yet written when the queue goes are written as it goes.
    ids << addMkdir(QStringLiteral("last"));
    // The restart sees all 201 changes in order, including the last one, added after the earlier
    // flush.
    boot();
    EXPECT_EQ(queuedIds(), ids);
}

// The file of an earlier version in the directory of the user signed in when
// the store started, while that user's sign-in is still being set up.
struct EarlierUserFile {
    EarlierUserFile()
    {
        users.setCurrentUserId(QStringLiteral("alice"));
        // The namespace is gated on gate, so the store cannot finish settling the user's directory
        // until gate completes.
        users.gateOn(gate);
        // A queue file with no NAS id, of the kind an earlier version wrote.
        JsonStateFile(path).write(Json{{"queue", {{{"id", "1-1"}, {"type", "mkdir"}, {"payload", {{"name", "x"}}}}}}});
    }
    QTemporaryDir dir;
    UserNamespace users{dir.path()};
    std::shared_ptr<Completion> gate = std::make_shared<Completion>();
    // Built after users is initialized, as member order requires.
    QString path = QDir(users.dirForUid(QStringLiteral("alice"))).filePath(OfflineQueueStore::fileName);
};

TEST(OfflineQueueStoreTest, AnEarlierUsersFileIsNotTakenInAfterAWipe)
{
    EarlierUserFile earlier;
    // The store is created while the gate is still closed.
    OfflineQueueStore store(earlier.users);
    runTask(store.forgetAll()); // another identity signs in meanwhile
    // Opening the gate only after the wipe tests that the wipe wins over restoring the old file.
    earlier.gate->complete();
    runTask(store.restored());
    // The old file's change is not taken in as a rejection.
    EXPECT_TRUE(store.document().rejected.empty());
    EXPECT_TRUE(QFileInfo::exists(earlier.path)) << "left for its owner";
}

TEST(OfflineQueueStoreTest, AWipeThatCannotReachTheDiskFails)
{
    QTemporaryDir dir;
    UserNamespace users(dir.path());
    // A folder where the file should be: every write fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath(OfflineQueueStore::fileName + QStringLiteral("/taken")));
    OfflineQueueStore store(users);
    // The store holds a changed document with one rejection, and the wipe must write over it.
    store.document().rejected.push_back({QStringLiteral("1-1"), MutationType::mkdir});
    store.markChanged();
    // A wipe that cannot write its empty state throws StateFileError instead of reporting success.
    EXPECT_THROW(runTask(store.forgetAll()), StateFileError);
}

} // namespace
} // namespace kestrova
