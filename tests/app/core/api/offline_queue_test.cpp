#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/file_mutations.h"
#include "core/api/offline_queue.h"
#include "core/identity/user_namespace.h"
#include "nas/fake_nas.h"
#include "nas/http_file_mutations.h"
#include "platform/files/json_state_file.h"
#include "support/fake_active_route.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::waitUntil;

class OfflineQueueTest : public ::testing::Test {
protected:
    OfflineQueueTest()
    {
        boot();
        const auto tokens = nas.issueTokens();
        runTask(container->read(tokenStoreProvider).save(tokens.access, tokens.refresh));
    }

    // Starts the application's objects afresh (a restart) over the same
    // storage and data directory; the NAS is offline unless `onlineAt` is given.
    void boot(bool withFilesClient = true, const QString &onlineAt = {})
    {
        container = std::make_unique<Container>();
        storage.installIn(*container);
        container->override(clockProvider, [](Container &) { return std::unique_ptr<Clock>(new testing::VirtualClock); });
        container->override(activeRouteProvider, [this, onlineAt](Container &) {
            auto made = std::make_unique<testing::FakeActiveRoute>();
            made->setHasActiveProfile(true);
            if (!onlineAt.isEmpty())
                made->goOnline(onlineAt);
            route = made.get();
            return std::unique_ptr<ActiveRoute>(std::move(made));
        });
        container->override(userNamespaceProvider,
                            [this](Container &) { return std::make_unique<UserNamespace>(dataDir.path()); });
        if (withFilesClient)
            container->override(fileMutationsProvider, [](Container &c) {
                return std::make_unique<testing::HttpFileMutations>([&c] { return c.read(dioProvider).client(); });
            });
        container->read(activeRouteProvider);
        runTask(queue().restored());
    }

    OfflineQueue &queue() { return container->read(offlineQueueProvider); }
    void reconnect()
    {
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
    Json stored() { return JsonStateFile(QDir(dataDir.path()).filePath(OfflineQueue::fileName)).read(); }

    QString addRename(const QString &id, const QString &name)
    {
        return queue().add(MutationType::rename, {{"id", json::utf8(id)}, {"name", json::utf8(name)}, {"version", 3}, {"label", "a.txt"}});
    }
    QString addMkdir(const QString &name)
    {
        return queue().add(MutationType::mkdir, {{"parentId", "root"}, {"name", json::utf8(name)}, {"label", json::utf8(name)}});
    }
    FakeNas nas;
    QTemporaryDir dataDir;
    testing::TestSecureStorage storage;
    std::unique_ptr<Container> container;
    testing::FakeActiveRoute *route = nullptr;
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

    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return nas.fileOperations().size() == 5 && queue().mutations().empty(); }));
    const auto ops = nas.fileOperations();
    EXPECT_EQ(ops[0], (Json{{"op", "delete"}, {"file_ids", {"f1", "f2"}}}));
    EXPECT_EQ(ops[1], (Json{{"op", "rename"}, {"id", "f3"}, {"name", "b.txt"}, {"expected_version", 3}}));
    EXPECT_EQ(ops[2], (Json{{"op", "mkdir"}, {"parent_id", "root"}, {"name", "Photos"}}));
    EXPECT_EQ(ops[3], (Json{{"op", "move"}, {"file_ids", {"f4"}}, {"dest_parent_id", "dir-9"}}));
    EXPECT_EQ(ops[4], (Json{{"op", "copy"}, {"file_ids", {"f5"}}, {"dest_parent_id", "dir-8"}}));
    EXPECT_EQ(stored()["queue"], Json::array());
}

TEST_F(OfflineQueueTest, OnlyAMoveAwayFromOfflineStartsAReplay)
{
    route->goOnline(nas.baseUrl());
    addMkdir(QStringLiteral("A"));
    route->goOnline(nas.baseUrl(), ConnTransport::p2pDirect);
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
    nas.answerNext("PUT", "/api/v1/files/f1/rename", FakeReply{503, R"({"error_code":"UNAVAILABLE_BUSY"})"});

    // The first change is under way when a new one is made.
    nas.holdFileOperations();
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return nas.heldFileOperations() == 1; }));
    const QString madeDuringReplay = addMkdir(QStringLiteral("D"));
    nas.releaseFileOperations();
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().size() == 3 && nas.seen("/api/v1/files/f1/rename").size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
    EXPECT_EQ(queuedIds(), (QStringList{second, third, madeDuringReplay}));
    EXPECT_EQ(stored()["queue"].size(), 3u);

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
    const QString unreadable = queue().add(MutationType::deleteItems, {{"ids", "not a list"}, {"label", "x"}});
    addMkdir(QStringLiteral("C"));
    nas.answerNext("PUT", "/api/v1/files/f1/rename", FakeReply{409, R"({"error_code":"CONFLICT_VERSION"})"});

    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty() && !handed.empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:C"});
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(handed[0][0].id, refused);
    EXPECT_EQ(handed[0][0].type, MutationType::rename);
    EXPECT_EQ(handed[0][0].payload["label"], "a.txt");
    EXPECT_EQ(handed[0][1].id, unreadable);
    EXPECT_TRUE(queue().keptRejections().empty());
}

TEST_F(OfflineQueueTest, RejectionsWaitForAListenerEvenAcrossARestart)
{
    const QString refused = addMkdir(QStringLiteral("Taken"));
    nas.answerNext("POST", "/api/v1/files/mkdir", FakeReply{409, R"({"error_code":"CONFLICT_NAME_EXISTS"})"});
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().keptRejections().size() == 1; }));

    boot();
    ASSERT_EQ(queue().keptRejections().size(), 1u);
    std::vector<RejectedMutation> handed;
    queue().setRejectionListener([&](const std::vector<RejectedMutation> &list) { handed = list; });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].id, refused);
    EXPECT_EQ(stored()["rejected"], Json::array());
}

TEST_F(OfflineQueueTest, TheQueueSurvivesARestartAndReplaysInOrder)
{
    const QStringList ids{addMkdir(QStringLiteral("A")), addRename(QStringLiteral("f1"), QStringLiteral("B")),
                          addMkdir(QStringLiteral("C"))};
    boot();
    EXPECT_EQ(queuedIds(), ids);
    const QString later = addMkdir(QStringLiteral("D"));
    route->goOnline(nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), (std::vector<std::string>{"mkdir:A", "rename:B", "mkdir:C", "mkdir:D"}));
    EXPECT_FALSE(ids.contains(later)) << "ids stay unique across a restart";
}

TEST_F(OfflineQueueTest, ChangesRestoredWhileTheNasIsReachableAreSentWithoutAReconnection)
{
    addMkdir(QStringLiteral("A"));
    boot(true, nas.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return queue().mutations().empty(); }));
    EXPECT_EQ(sentOps(), std::vector<std::string>{"mkdir:A"});
}

TEST_F(OfflineQueueTest, WithoutAFilesClientChangesStayQueued)
{
    boot(false);
    addMkdir(QStringLiteral("A"));
    route->goOnline(nas.baseUrl());
    runTask(queue().processQueue());
    EXPECT_EQ(queue().mutations().size(), 1u);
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
    EXPECT_EQ(ma.captured(1), QString::number(container->read(clockProvider).now().microsSinceEpoch() / 1000));
    EXPECT_EQ(ma.captured(1), mb.captured(1)) << "same millisecond";
    EXPECT_EQ(ma.captured(2), QStringLiteral("1"));
    EXPECT_EQ(mb.captured(2), QStringLiteral("2"));
}

TEST_F(OfflineQueueTest, AnUnreadableStoredQueueStartsEmpty)
{
    container.reset();
    QFile file(QDir(dataDir.path()).filePath(OfflineQueue::fileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    boot();
    EXPECT_TRUE(queue().mutations().empty());

    container.reset();
    JsonStateFile(file.fileName())
        .write(Json{{"queue",
                     {{{"id", "1-1"}, {"type", "explode"}, {"payload", Json::object()}},
                      {{"id", "1-2"}, {"type", "mkdir"}, {"payload", {{"parentId", "r"}, {"name", "ok"}}}},
                      "junk"}}});
    boot();
    ASSERT_EQ(queue().mutations().size(), 1u);
    EXPECT_EQ(queue().mutations()[0].id, QStringLiteral("1-2"));
}

} // namespace
} // namespace kestrova
