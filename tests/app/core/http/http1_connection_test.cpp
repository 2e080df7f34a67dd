/*
 * Uses a scripted peer to check when a connection is reused, that a request is sent again after
 * the peer closes a waiting connection, and how a stalled body ends. A last test uploads over TLS
 * to the fake NAS and checks the result by its hash. The fixture's client runs on a virtual clock,
 * but waits for the peer and the network happen in real time.
 */
#include "core/api/transfer_policy.h"
#include "core/http/http_client.h"
#include "core/http/http_network.h"
#include "core/utils/sha256_hasher.h"
#include "nas/fake_nas.h"
#include "nas/test_certificate_authority.h"
#include "nas/trusted_test_ca.h"
#include "support/run_task.h"
#include "support/scripted_http_peer.h"
#include "support/task_outcome.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace std::chrono_literals;

// Large bodies leave over the client's own HTTP/1.1 connections: these tests
// drive them through the client against peers that keep, close or stall them.
namespace kestrova {
namespace {

using testing::ScriptedHttpPeer;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

const QByteArray largeBody(2 * HttpNetwork::workerBodyBytes, 'b');

class Http1ConnectionTest : public ::testing::Test {
protected:
    QCoro::Task<HttpResponse> put(const ScriptedHttpPeer &peer, RequestOptions options = {})
    {
        // Each call sends the whole large body to the peer's loopback port.
        return client->put(QStringLiteral("http://127.0.0.1:%1/pieces").arg(peer.port()), RequestBody::fromBytes(largeBody),
                           std::move(options));
    }

    testing::VirtualClock clock;
    std::shared_ptr<HttpClient> client = HttpClient::create(clock);
};

TEST_F(Http1ConnectionTest, AConnectionCarriesTheNextBodyUnlessItsAnswerClosedIt)
{
    struct Row {
        ScriptedHttpPeer::Behaviour behaviour;
        int connections;
    };
    // A kept connection carries all three bodies. A peer that closes after each answer costs one
    // connection per body.
    for (const Row row : {Row{ScriptedHttpPeer::Behaviour::keepAlive, 1}, Row{ScriptedHttpPeer::Behaviour::answerThenClose, 3}}) {
        ScriptedHttpPeer peer(row.behaviour);
        for (int i = 0; i < 3; ++i) {
            const HttpResponse answer = runTask(put(peer));
            EXPECT_EQ(answer.statusCode, 200);
            ASSERT_NE(answer.json(), nullptr);
            // The peer's JSON answer reports how many body bytes it received.
            EXPECT_EQ((*answer.json())["received"], largeBody.size());
        }
        EXPECT_EQ(peer.connections(), row.connections) << int(row.behaviour);
        EXPECT_EQ(peer.bodyBytes(), std::vector<qint64>(3, largeBody.size()));
    }
}

// A peer may close a waiting connection just as the next request goes out on
// it: the request goes again on a new connection, whole.
TEST_F(Http1ConnectionTest, ARequestOnAConnectionThePeerClosedGoesAgainOnANewOne)
{
    // The peer closes the connection after the first answer, so the second request's first try is
    // lost and sent again.
    ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::closeBeforeSecond);
    EXPECT_EQ(runTask(put(peer)).statusCode, 200);
    EXPECT_EQ(runTask(put(peer)).statusCode, 200);

    EXPECT_EQ(peer.connections(), 2);
    // Three requests were begun: the first, the lost try and its retry. Only two whole bodies
    // arrived.
    EXPECT_EQ(peer.requestsBegun(), 3);
    EXPECT_EQ(peer.bodyBytes(), std::vector<qint64>(2, largeBody.size()));
}

// A peer that stops reading holds a body half sent; the caller's cancel token,
// the client's forced close and the upload deadline each end it.
TEST_F(Http1ConnectionTest, ABodyHeldHalfSentEndsByCancelCloseOrDeadline)
{
    struct Row {
        const char *name;
        std::function<void(testing::VirtualClock &, HttpClient &, CancelToken &)> end;
        HttpErrorType expected;
    };
    const std::vector<Row> rows{
        {"cancel", [](auto &, auto &, CancelToken &token) { token.cancel(QStringLiteral("user left")); }, HttpErrorType::cancel},
        {"forced close", [](auto &, HttpClient &client, auto &) { client.close(true); }, HttpErrorType::cancel},
        {"deadline", [](testing::VirtualClock &clock, auto &, auto &) { clock.advance(*TransferPolicy::uploadBody.deadline); },
         HttpErrorType::sendTimeout},
    };
    // 64 MiB is more than the buffers take in, so sending stalls partway.
    const QByteArray body(64 * 1024 * 1024, 'h');
    for (const auto &row : rows) {
        ScriptedHttpPeer peer(ScriptedHttpPeer::Behaviour::stopReadingMidBody);
        // Each row gets its own client, so the forced close does not touch the fixture's client.
        auto rowClient = HttpClient::create(clock);
        auto token = CancelToken::create();
        qint64 sent = 0;
        // TransferPolicy::run calls this for each attempt, passing the token it should use.
        // Progress callbacks record how far the body got.
        std::function<QCoro::Task<HttpResponse>(RequestOptions, CancelTokenPtr)> send =
            [&](RequestOptions options, CancelTokenPtr ownToken) {
                options.method = "PUT";
                options.path = QStringLiteral("http://127.0.0.1:%1/pieces").arg(peer.port());
                options.body = RequestBody::fromBytes(body);
                options.cancelToken = std::move(ownToken);
                options.onSendProgress = [&](qint64 done, qint64) { sent = done; };
                return rowClient->fetch(std::move(options));
            };
        auto sending = startTask(TransferPolicy::run<HttpResponse>(clock, TransferPolicy::uploadBody, send, token));
        ASSERT_TRUE(waitUntil([&] { return sent > 0; })) << row.name;
        // Real time, not virtual: this lets the buffers fill before the body is ended.
        QTest::qWait(100); // the peer's and the system's buffers fill up
        ASSERT_FALSE(sending->done) << row.name;
        // The body must still be only part sent when it is ended.
        ASSERT_LT(sent, body.size()) << row.name;
        row.end(clock, *rowClient, *token);
        ASSERT_TRUE(waitUntil([&] { return sending->done; })) << row.name;
        auto error = sending->errorAs<HttpError>();
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->type(), row.expected) << row.name;
        // The peer never answered, so the error comes only from the ending action.
        EXPECT_EQ(peer.requestsAnswered(), 0) << row.name;
    }
}

TEST_F(Http1ConnectionTest, ALargeBodyArrivesWholeOverTls)
{
    // The test CA is trusted only while `trust` lives; the fake NAS serves TLS with that CA's
    // certificate.
    testing::TestCertificateAuthority ca;
    testing::TrustedTestCa trust(ca);
    testing::FakeNas nas({}, ca.tls());
    const auto tokens = nas.issueTokens();
    // Three times workerBodyBytes plus 7, so the length is not a whole multiple.
    const QByteArray payload(3 * HttpNetwork::workerBodyBytes + 7, 't');
    RequestOptions options;
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + tokens.access);
    options.headers.set(QStringLiteral("X-Filename"), QStringLiteral("tls.bin"));
    options.headers.set(QStringLiteral("X-Parent-Id"), QStringLiteral("root"));
    const HttpResponse answer = runTask(client->post(nas.baseUrl() + QStringLiteral("/api/v1/files/upload"),
                                                     RequestBody::fromBytes(payload), options));

    EXPECT_EQ(answer.statusCode, 201);
    ASSERT_NE(answer.json(), nullptr);
    // The NAS answers 201 with the stored file's id, and that file's digest must match the
    // payload's digest.
    EXPECT_EQ(nas.files().sha256Of((*answer.json())["id"].get<std::string>()), Sha256Hasher::hexDigest(payload).toStdString());
}

} // namespace
} // namespace kestrova
