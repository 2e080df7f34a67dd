/*
 * Tests RealtimeEvents, which opens the NAS event stream with the stored access token and splits
 * it into server-sent events. Each event is routed to the file browser, the notification centre,
 * the update controller and the event counters, and only then emitted to listeners. A connection
 * lives while any handle from listen() is held. Failures and routing errors are retried after
 * growing back-offs, a refused token is renewed and the stream reconnected at once, and a stream
 * the NAS ends stays closed until the connection state changes. The fixture swaps in fakes for the
 * three targets and drives time through a fake clock.
 */
#include "core/events/event_signals.h"
#include "core/events/realtime_events.h"
#include "core/http/sse_framer.h"
#include "nas/nas_fixture.h"
#include "realtime_fakes.h"
#include "support/deep_json.h"

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::runTask;
using testing::waitUntil;

// One server-sent event: a data line holding the JSON, then the blank line that ends the event.
std::string frame(const Json &event)
{
    return "data: " + event.dump() + "\n\n";
}

class RealtimeEventsTest : public testing::NasFixture {
protected:
    RealtimeEventsTest()
    {
        // Each override keeps a raw pointer to the fake it makes. The container owns the object,
        // so the pointer stays valid while the fixture lives.
        container.override(realtimeFileBrowserProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeFileBrowser>();
            browser = made.get();
            return std::unique_ptr<RealtimeFileBrowser>(std::move(made));
        });
        container.override(realtimeNotificationCentreProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeNotificationCentre>();
            centre = made.get();
            return std::unique_ptr<RealtimeNotificationCentre>(std::move(made));
        });
        container.override(realtimeUpdateControllerProvider, [this](Container &) {
            auto made = std::make_unique<testing::FakeUpdateController>();
            updates = made.get();
            return std::unique_ptr<RealtimeUpdateController>(std::move(made));
        });
        // Reading the providers now creates the fakes, so the pointers are set before signIn and
        // before any test uses them.
        container.read(realtimeFileBrowserProvider);
        container.read(realtimeNotificationCentreProvider);
        container.read(realtimeUpdateControllerProvider);
        signIn();
    }

    RealtimeEvents &events() { return container.read(realtimeEventsProvider); }
    // Current count of an event signal. Routing one event of that signal's kind raises it by one.
    quint64 counter(const Provider<EventSignal> &provider) { return container.read(provider).value(); }

    // Starts listening and waits until the stream is open on the NAS.
    void listen(int connections = 1)
    {
        // The returned handle keeps the stream open. Resetting it closes the stream only when no
        // other handle is held.
        listening = events().listen();
        QObject::connect(&events(), &RealtimeEvents::event, [this](const Json &event) { received.push_back(event); });
        ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == connections && nas.openEventStreams() == 1; }));
    }
    // Waits until the run failed and its back-off timer runs (the only timer).
    void awaitBackoff(int connections)
    {
        // The fake clock's only active timer is taken to be the back-off timer. So this waits
        // until the given number of connections has been tried and a retry is scheduled.
        ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == connections && clock->activeTimerCount() == 1; }))
            << "connections " << nas.eventConnections() << " timers " << clock->activeTimerCount() << " open " << nas.openEventStreams();
    }

    testing::FakeFileBrowser *browser = nullptr;
    testing::FakeNotificationCentre *centre = nullptr;
    testing::FakeUpdateController *updates = nullptr;
    std::shared_ptr<void> listening;
    std::vector<Json> received;
};

TEST_F(RealtimeEventsTest, ConnectsWithTheStoredTokenAndRoutesEachEventBeforeTheListenersSeeIt)
{
    browser->openDrive = QStringLiteral("d1");
    listen();
    // The stream is opened with the access token from the fixture's sign-in.
    EXPECT_EQ(nas.eventAuthorizations()[0], "Bearer " + tokens.access.toStdString());
    const auto request = nas.seen("/api/v1/events")[0];
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("cache-control"), "no-cache");

    quint64 mediaWhenDelivered = 0;
    // Reads the media counter from inside a listener. A value of 1 there shows that routing ran
    // before emission.
    QObject::connect(&events(), &RealtimeEvents::event,
                     [&](const Json &) { mediaWhenDelivered = counter(mediaEventSignalProvider); });
    nas.sendEvents(frame({{"type", "file:renamed"}, {"data", {{"id", "f1"}}}, {"timestamp", "2026-01-01T00:00:00Z"}}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(mediaWhenDelivered, 1u) << "routing runs before delivery";
    EXPECT_EQ(browser->refreshes, 1);
    EXPECT_EQ(centre->fileChanges, QStringList{"file:renamed"});

    std::string burst;
    // Thirteen events go out in one write. File and sync changes move the media counter and
    // refresh the browser. Drive events move the drive counter, and only the disconnection of the
    // open drive d1 reports a gone drive. acl:changed and access:approved move the members
    // counter, an update reaches the update controller, and an alert is appended to the
    // notification centre. Events with no type, or a type with no route, are still delivered to
    // listeners.
    for (const Json &event : std::vector<Json>{
             {{"type", "sync:folder_updated"}},
             {{"type", "drive:disconnected"}, {"data", {{"drive_id", "d2"}}}},
             {{"type", "drive:disconnected"}, {"data", {{"drive_id", "d1"}}}},
             {{"type", "drive:connected"}},
             {{"type", "drive:error"}},
             {{"type", "acl:changed"}},
             {{"type", "access:approved"}},
             {{"type", "album_import:progress"}},
             {{"type", "update:available"}, {"data", {{"version", "2.0"}}}},
             {{"type", "alert:new"}},
             {{"type", "file:created"}, {"data", {{"system", true}}}},
             {{"data", {{"no", "type"}}}},
             {{"type", "access:request"}},
         })
        burst += frame(event);
    nas.sendEvents(burst);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 14; }));

    // Media 3 = file:renamed, sync:folder_updated and the system file:created. Drive 4 = two
    // disconnections, connected and error. Members 2 = acl:changed and access:approved.
    EXPECT_EQ(counter(mediaEventSignalProvider), 3u);
    EXPECT_EQ(browser->refreshes, 3);
    EXPECT_EQ(counter(driveEventSignalProvider), 4u);
    EXPECT_EQ(browser->goneErrors, QStringList{RealtimeEvents::driveGoneMessage});
    EXPECT_EQ(counter(membersEventSignalProvider), 2u);
    EXPECT_EQ(counter(albumImportEventSignalProvider), 1u);
    ASSERT_EQ(updates->ingested.size(), 1u);
    EXPECT_EQ(updates->ingested[0]["data"]["version"], "2.0");
    EXPECT_EQ(centre->appended, QStringList{"alert:new"});
    EXPECT_EQ(centre->fileChanges, QStringList{"file:renamed"}) << "sync and system changes make no entry";
    EXPECT_EQ(received.back()["type"], "access:request");
}

TEST_F(RealtimeEventsTest, AGoneDriveOfAnotherNasOnlyMovesTheCounter)
{
    browser->openDrive = QStringLiteral("d1");
    browser->browsing = QStringLiteral("other-nas");
    listen();
    nas.sendEvents(frame({{"type", "drive:disconnected"}, {"data", {{"drive_id", "d1"}}}}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(browser->goneErrors.isEmpty());
    EXPECT_EQ(counter(driveEventSignalProvider), 1u);
}

TEST_F(RealtimeEventsTest, EventsSplitAcrossReadsAndMalformedFramesDoNotEndTheStream)
{
    listen();
    // The pieces split an event mid-word and mid-line with CRLF endings, then add a comment line,
    // invalid JSON and a JSON array. Only the two acl:changed events are delivered, and the same
    // connection stays open.
    for (const std::string part : {"da", "ta: {\"type\":\"acl:", "changed\"}\r", "\n", "\r\n", ": ping\n", "data: {broken\n\n",
                                   "data: [1]\n\n", "data: {\"type\":\"acl:changed\"}\n\n"}) {
        nas.sendEvents(part);
        QTest::qWait(5);
    }
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(counter(membersEventSignalProvider), 2u);
    EXPECT_EQ(nas.eventConnections(), 1);
}

// One event nested 100,000 levels deep used to overflow the stack where it
// was routed and handed to the listeners; it is dropped like a malformed
// frame and the stream goes on.
TEST_F(RealtimeEventsTest, AnEventNestedTooDeeplyIsDroppedAndTheStreamGoesOn)
{
    listen();
    // The data field is nested hostileJsonDepth levels deep. The next, ordinary event must still
    // arrive on the same connection.
    nas.sendEvents("data: " + testing::nestedIn(R"({"type":"acl:changed","data":)", testing::hostileJsonDepth, "}") + "\n\n");
    nas.sendEvents(frame({{"type", "acl:changed"}}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(counter(membersEventSignalProvider), 1u);
    EXPECT_EQ(nas.eventConnections(), 1);
}

TEST_F(RealtimeEventsTest, FailedConnectionsAreRetriedAfterGrowingWaitsThatAnEventResets)
{
    // The first nine connections are refused with 503, so the tenth succeeds.
    for (int i = 0; i < 9; ++i)
        nas.refuseNextEventConnect(503);
    listening = events().listen();
    QObject::connect(&events(), &RealtimeEvents::event, [this](const Json &event) { received.push_back(event); });
    awaitBackoff(1);
    int connections = 1;
    // The wait before each retry grows by 2 s from 2 s and stops at 16 s. Each wait is checked 1
    // ms early, when no new connection may have started, and then at its full length.
    for (const auto wait : {2s, 4s, 6s, 8s, 10s, 12s, 14s, 16s, 16s}) {
        clock->advance(wait - 1ms);
        QTest::qWait(20);
        EXPECT_EQ(nas.eventConnections(), connections) << "too early for the wait of " << wait.count() << " s";
        clock->advance(1ms);
        ++connections;
        if (connections <= 9)
            awaitBackoff(connections);
    }
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 1; }));
    nas.sendEvents(frame({{"type", "drive:error"}}));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    nas.breakEventStreams();
    // The delivered event reset the back-off, so after the break the first retry comes 2 s later
    // again, not 16 s.
    awaitBackoff(10);
    clock->advance(1999ms);
    QTest::qWait(20);
    EXPECT_EQ(nas.eventConnections(), 10);
    clock->advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return nas.eventConnections() == 11; })) << "back to 2 s after an event";
}

TEST_F(RealtimeEventsTest, AnEndlessLineIsDroppedAtTheCapLoggedAndRetriedAfterTheBackoff)
{
    listen();
    const std::string chunk(64 * 1024, 'x');
    // Sends 64 KiB chunks of one line with no newline. The loop tests the total before each send,
    // so the last chunk takes the total past SseFramer::maxBufferedLength.
    for (qsizetype sent = 0; sent <= SseFramer::maxBufferedLength; sent += qsizetype(chunk.size()))
        nas.sendEvents(chunk);
    awaitBackoff(1);
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 0; })) << "the connection is dropped";
    std::vector<LogEntry> drops;
    // Exactly one warning from the events component must name the cap.
    std::copy_if(log.entries().begin(), log.entries().end(), std::back_inserter(drops), [](const LogEntry &entry) {
        return entry.message.startsWith(QLatin1String("Dropped the event stream"));
    });
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].component, QStringLiteral("events"));
    EXPECT_EQ(drops[0].level, LogLevel::warn);
    EXPECT_TRUE(drops[0].message.contains(QString::number(SseFramer::maxBufferedLength)))
        << drops[0].message.toStdString();

    // The dropped line counts as a failed connection, with the first back-off of 2 s. After it, a
    // new stream works.
    clock->advance(2s - 1ms);
    QTest::qWait(20);
    EXPECT_EQ(nas.eventConnections(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == 2 && nas.openEventStreams() == 1; }));
    nas.sendEvents(frame({{"type", "drive:error"}}));
    EXPECT_TRUE(waitUntil([&] { return received.size() == 1; }));
}

TEST_F(RealtimeEventsTest, ARoutingFailureIsHandledLikeAFailedConnection)
{
    listen();
    // A numeric type makes routing fail. The event isn't delivered, and the stream is retried
    // after the back-off like a failed connection.
    nas.sendEvents(frame({{"type", 5}}));
    awaitBackoff(1);
    EXPECT_TRUE(received.empty());
    clock->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == 2 && nas.openEventStreams() == 1; }));
    // A string instead of an object as the data of drive:disconnected fails routing too.
    nas.sendEvents(frame({{"type", "drive:disconnected"}, {"data", "d1"}}));
    awaitBackoff(2);
    EXPECT_TRUE(received.empty());
}

TEST_F(RealtimeEventsTest, ARefusedTokenIsRenewedAndTheStreamReconnectsAtOnceTwiceAtMost)
{
    // After one 401 the token is refreshed once. The second connection uses the renewed token,
    // with no back-off timer.
    nas.refuseNextEventConnect(401);
    listen(2);
    const auto authorizations = nas.eventAuthorizations();
    EXPECT_EQ(authorizations[0], "Bearer " + tokens.access.toStdString());
    EXPECT_EQ(authorizations[1], "Bearer " + storedAccess()->toStdString());
    EXPECT_NE(authorizations[0], authorizations[1]);
    EXPECT_EQ(nas.refreshCalls(), 1);
    EXPECT_EQ(clock->activeTimerCount(), 0u) << "no back-off";

    // Three refusals in a row without an event in between end the stream.
    listening.reset();
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 0; }));
    // Connections 3, 4 and 5 are refused. The first two refusals each bring a refresh and an
    // immediate reconnect, and the third ends the stream. That makes 3 refreshes in total, and no
    // retry follows even after 60 s.
    for (int i = 0; i < 3; ++i)
        nas.refuseNextEventConnect(401);
    listening = events().listen();
    ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == 5; }));
    QTest::qWait(100);
    clock->advance(60s);
    QTest::qWait(50);
    EXPECT_EQ(nas.eventConnections(), 5);
    EXPECT_EQ(nas.refreshCalls(), 3);
}

TEST_F(RealtimeEventsTest, WithoutARouteOrATokenNothingIsRequested)
{
    // While offline, listen() requests nothing.
    route->goOffline();
    listening = events().listen();
    QTest::qWait(50);
    EXPECT_EQ(nas.eventConnections(), 0);

    // Back online without a token, there is still no request and no back-off timer.
    runTask(tokenStore().clear());
    route->goOnline(nas.baseUrl());
    QTest::qWait(50);
    EXPECT_EQ(nas.eventConnections(), 0);
    EXPECT_EQ(clock->activeTimerCount(), 0u);
}

TEST_F(RealtimeEventsTest, AChangedConnectionStateStartsOverAndTheLastListenerLeavingCloses)
{
    listen();
    // A new connection state, here a LAN route still being verified, replaces the open stream with
    // a new connection.
    route->setState({.transport = ConnTransport::lan, .url = nas.baseUrl(), .verifying = true});
    ASSERT_TRUE(waitUntil([&] { return nas.eventConnections() == 2 && nas.openEventStreams() == 1; }));

    // With two handles, dropping one keeps the stream. Dropping the last closes it, and no
    // reconnect follows.
    auto second = events().listen();
    listening.reset();
    QTest::qWait(50);
    EXPECT_EQ(nas.openEventStreams(), 1) << "one listener is left";
    second.reset();
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 0; }));
    clock->advance(60s);
    QTest::qWait(50);
    EXPECT_EQ(nas.eventConnections(), 2);
}

TEST_F(RealtimeEventsTest, AStreamTheNasEndsStaysEndedUntilTheStateChanges)
{
    listen();
    // When the NAS ends the stream normally, there is no reconnect and no back-off timer, even
    // after 120 s.
    nas.endEventStreams();
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 0; }));
    clock->advance(120s);
    QTest::qWait(50);
    EXPECT_EQ(nas.eventConnections(), 1);
    EXPECT_EQ(clock->activeTimerCount(), 0u);

    // Going online over another transport is a state change, so a new stream is opened.
    route->goOnline(nas.baseUrl(), ConnTransport::customDomain);
    EXPECT_TRUE(waitUntil([&] { return nas.eventConnections() == 2; }));
}

} // namespace
} // namespace kestrova
