/*
 * Exercises HttpClient end to end against a FakeNas server, with all time-outs driven by a virtual
 * clock rather than real time. The fixture points one client at the fake's base address and keeps
 * an access token the fake issued. Tests either run a request task to completion with runTask, or
 * start it with startTask and poll it with waitUntil while the clock is advanced, the fake is
 * released, or a token is cancelled. Two interceptor doubles record or alter the chain: Recorder
 * logs each hook and stamps a header, and Scripted answers, rejects or repeats a request.
 */
#include "core/http/http_client.h"
#include "core/http/http_network.h"
#include "core/http/relayed_reply_source.h"
#include "core/http/response_stream.h"
#include "core/utils/sha256_hasher.h"
#include "nas/fake_nas.h"
#include "support/deep_json.h"
#include "support/run_task.h"
#include "support/task_outcome.h"
#include "support/unanswering_listener.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTcpServer>
#include <QThread>


using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

class HttpClientTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so clock and nas already exist when the client
    // is built from them, and tokens is issued by nas before the client is created.
    HttpClientTest() : client(HttpClient::create(clock, {.baseUrl = nas.baseUrl()})) {}

    // Adds the bearer header carrying the fake's access token. Requests sent without it are
    // refused with 401, which the failure tests below depend on.
    RequestOptions signedIn()
    {
        RequestOptions options;
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + tokens.access);
        return options;
    }

    testing::VirtualClock clock;
    FakeNas nas;
    FakeNas::TokenPair tokens = nas.issueTokens();
    std::shared_ptr<HttpClient> client;
};

// Records each hook it passes, by name.
class Recorder : public HttpInterceptor {
public:
    // Only a reference to the log is kept, so the log must outlive every Recorder that writes to
    // it.
    Recorder(QString name, QStringList &log) : _name(std::move(name)), _log(log) {}
    QCoro::Task<RequestStep> onRequest(RequestOptions options) override
    {
        _log << _name + QStringLiteral(":request");
        // Appends this interceptor's name to whatever X-Trail holds, so the header the fake
        // receives spells out the order of the request hooks. For example, "a" then "b" gives
        // "ab".
        options.headers.set(QStringLiteral("X-Trail"), options.headers.value(QStringLiteral("X-Trail")).value_or(QString()) + _name);
        co_return options;
    }
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override
    {
        _log << _name + QStringLiteral(":response");
        co_return response;
    }
    QCoro::Task<ErrorStep> onError(HttpError error) override
    {
        _log << _name + QStringLiteral(":error");
        co_return error;
    }

private:
    QString _name;
    QStringList &_log;
};

// The query value contains a space, and the JSON body travels with a DELETE. The fake must record
// the method, the body exactly as compact JSON, and a JSON content type, and it must log one
// delete operation.
TEST_F(HttpClientTest, SendsMethodPathQueryHeadersAndJsonBodiesIncludingDeleteWithABody)
{
    auto options = signedIn();
    options.query.addQueryItem(QStringLiteral("drive"), QStringLiteral("d 1"));
    auto response = runTask(client->deleteRequest(QStringLiteral("/api/v1/files"),
                                                    RequestBody::fromJson(Json{{"file_ids", {"a", "b"}}}), options));
    EXPECT_EQ(response.statusCode, 204);
    EXPECT_EQ(response.realUri.path(), QStringLiteral("/api/v1/files"));

    const auto seen = nas.seen("/api/v1/files");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].body, R"({"file_ids":["a","b"]})");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    ASSERT_EQ(nas.fileOperations().size(), 1u);
    EXPECT_EQ(nas.fileOperations()[0], (Json{{"op", "delete"}, {"file_ids", {"a", "b"}}}));
}

// Covers four joins. A base with no trailing slash plus a leading slash, and a base with a
// trailing slash plus no leading slash, both give one slash. A base with a path such as "/tok/"
// keeps that prefix. An absolute URL as the path replaces the base entirely.
TEST_F(HttpClientTest, JoinsBaseAddressAndPathWhateverTheirSlashes)
{
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {"http://h:1", "/api/v1/me", "http://h:1/api/v1/me"},
        {"http://h:1/", "api/v1/me", "http://h:1/api/v1/me"},
        {"http://127.0.0.1:9/tok/", "/api/v1/me", "http://127.0.0.1:9/tok/api/v1/me"},
        {"http://h:1", "https://other:2/x", "https://other:2/x"},
    };
    for (const auto &[base, path, expected] : cases) {
        RequestOptions options;
        options.baseUrl = base;
        options.path = path;
        EXPECT_EQ(options.uri().toString(), expected) << base.toStdString() << " + " << path.toStdString();
    }
}

// Default decoding yields JSON and ResponseType::bytes yields the raw body. A 503 with a
// text/plain body is refused as badResponse but still carries the status and the decoded text.
TEST_F(HttpClientTest, DecodesBodiesByResponseTypeAndRefusesStatusesOutsideTheAcceptedRange)
{
    auto ok = runTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    ASSERT_NE(ok.json(), nullptr);
    EXPECT_EQ((*ok.json())["user_id"], "user-1");

    auto bytesOptions = signedIn();
    bytesOptions.responseType = ResponseType::bytes;
    auto raw = runTask(client->get(QStringLiteral("/api/v1/me"), bytesOptions));
    ASSERT_NE(raw.bytes(), nullptr);
    EXPECT_TRUE(raw.bytes()->startsWith("{\"user_id\""));

    nas.answerNext("GET", "/api/v1/me", FakeReply{503, "not json", "text/plain"});
    auto refused = startTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    auto error = refused->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::badResponse);
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->statusCode, 503);
    ASSERT_NE(error->response()->text(), nullptr);
    EXPECT_EQ(*error->response()->text(), QStringLiteral("not json"));

    auto accepting = signedIn();
    // A custom validateStatus replaces the default accepted range. Here anything below 500 passes,
    // and the signed request is answered 200.
    accepting.validateStatus = [](int status) { return status < 500; };
    auto unsigned401 = runTask(client->get(QStringLiteral("/api/v1/me"), accepting));
    EXPECT_EQ(unsigned401.statusCode, 200);
}

// A JSON body nested deeper than the cap is decoded like one that is not JSON
// (its text), answer or refusal alike; one at the cap is still JSON.
TEST_F(HttpClientTest, ABodyNestedTooDeeplyIsDecodedLikeOneThatIsNotJson)
{
    using testing::nestedIn;
    // The deep body uses the hostile depth. The second body nests maxDepth - 1 levels inside the
    // outer object, which the test expects to still decode as JSON.
    const std::string deep = nestedIn(R"({"user_id":"user-1","extra":)", testing::hostileJsonDepth, "}");
    const std::string atCap = nestedIn(R"({"user_id":"user-1","extra":)", json::maxDepth - 1, "}");

    nas.answerNext("GET", "/api/v1/me", FakeReply{200, deep});
    const HttpResponse answered = runTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    EXPECT_EQ(answered.json(), nullptr);
    ASSERT_NE(answered.text(), nullptr);
    EXPECT_EQ(answered.text()->size(), qsizetype(deep.size()));

    // The same deep body on a refusal: the error's response also falls back to text rather than
    // JSON.
    nas.answerNext("GET", "/api/v1/me", FakeReply{500, deep});
    auto refused = startTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    const auto error = refused->errorAs<HttpError>();
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->json(), nullptr);
    EXPECT_NE(error->response()->text(), nullptr);

    nas.answerNext("GET", "/api/v1/me", FakeReply{200, atCap});
    const HttpResponse capped = runTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    ASSERT_NE(capped.json(), nullptr);
    EXPECT_EQ((*capped.json())["user_id"], "user-1");
    // Compacting the decoded value must reproduce the body byte for byte, so the at-cap JSON was
    // parsed whole and not cut short.
    EXPECT_EQ(json::compactUtf8(*capped.json()), atCap);
}

TEST_F(HttpClientTest, EveryRefusingStatusArrivesAsAnAnswerWithItsBody)
{
    // Each pass queues exactly one 4xx or 5xx answer for the next GET. Every one must surface as a
    // badResponse error whose response keeps both the status and the parsed JSON body.
    for (int status : {400, 401, 403, 404, 405, 409, 410, 413, 418, 429, 500, 501, 503, 507}) {
        nas.answerNext("GET", "/api/v1/me", FakeReply{status, R"({"error_code":"X"})"});
        auto refused = startTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
        ASSERT_TRUE(waitUntil([&] { return refused->done; }));
        const auto error = refused->errorAs<HttpError>();
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(error->type(), HttpErrorType::badResponse) << status;
        ASSERT_TRUE(error->response()) << status;
        EXPECT_EQ(error->response()->statusCode, status);
        ASSERT_NE(error->response()->json(), nullptr) << status;
        EXPECT_EQ((*error->response()->json())["error_code"], "X") << status;
    }
}

// Request hooks run in list order and so do response hooks: a, b, then a, b. The second request is
// unsigned, so the fake answers 401 and the error hooks run in the same order.
TEST_F(HttpClientTest, InterceptorsSeeRequestsThenAnswersOrFailuresInOrder)
{
    QStringList log;
    client->interceptors() = {std::make_shared<Recorder>("a", log), std::make_shared<Recorder>("b", log)};

    runTask(client->get(QStringLiteral("/api/v1/me"), signedIn()));
    EXPECT_EQ(log, (QStringList{"a:request", "b:request", "a:response", "b:response"}));
    EXPECT_EQ(nas.seen("/api/v1/me").back().header("x-trail"), "ab");

    log.clear();
    auto failed = startTask(client->get(QStringLiteral("/api/v1/me")));
    ASSERT_TRUE(waitUntil([&] { return failed->done; }));
    EXPECT_TRUE(failed->errorAs<HttpError>());
    EXPECT_EQ(log, (QStringList{"a:request", "b:request", "a:error", "b:error"}));
}

// Answers from itself, rejects, or repeats a refused request with a fixed token.
class Scripted : public HttpInterceptor {
public:
    // Scripted behaves in one of three ways, fixed at construction. In answer mode it replies
    // itself, in reject mode it throws, and in repeatWithToken mode it resends a refused request
    // with its own token.
    enum class Mode { answer, reject, repeatWithToken };
    Scripted(Mode mode, HttpClient *client = nullptr, QString token = {}) : _mode(mode), _client(client), _token(std::move(token)) {}

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override
    {
        // Returning a response from onRequest ends the chain without a network call. Status 299
        // lets the test tell this answer apart from anything the fake sends.
        if (_mode == Mode::answer) {
            HttpResponse response;
            response.request = options;
            response.statusCode = 299;
            co_return response;
        }
        // Throwing here rejects the request before it is sent; the next test shows later
        // interceptors' error hooks do not see it.
        if (_mode == Mode::reject)
            throw HttpError(HttpErrorType::connectionError, options, QStringLiteral("refused here"));
        co_return options;
    }
    QCoro::Task<ErrorStep> onError(HttpError error) override
    {
        // Only a 401 that has not already been repeated is retried. The repeated request carries
        // the "repeated" flag, so a second 401 is passed on instead of looping forever.
        if (_mode != Mode::repeatWithToken || !error.response() || error.response()->statusCode != 401
            || error.request().extraFlag(QStringLiteral("repeated")))
            co_return error;
        RequestOptions again = error.request();
        again.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + _token);
        again.extra.insert(QStringLiteral("repeated"), true);
        // fetch sends the copy through the whole interceptor chain again. The copied headers
        // already hold X-Trail "first", so Recorder appends a second "first".
        co_return co_await _client->fetch(again);
    }

private:
    Mode _mode;
    // Not owned and only used in repeatWithToken mode. The test passes the fixture's client, which
    // outlives the request.
    HttpClient *_client;
    QString _token;
};

TEST_F(HttpClientTest, AnInterceptorCanAnswerRejectOrRepeatThroughTheWholeChain)
{
    QStringList log;
    // The answering interceptor comes first, so the later Recorder never runs and the fake sees no
    // request at all.
    client->interceptors() = {std::make_shared<Scripted>(Scripted::Mode::answer), std::make_shared<Recorder>("late", log)};
    EXPECT_EQ(runTask(client->get(QStringLiteral("/api/v1/me"))).statusCode, 299);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(nas.seen().empty());

    client->interceptors() = {std::make_shared<Scripted>(Scripted::Mode::reject), std::make_shared<Recorder>("late", log)};
    auto rejected = startTask(client->get(QStringLiteral("/api/v1/me")));
    ASSERT_TRUE(waitUntil([&] { return rejected->done; }));
    ASSERT_TRUE(rejected->errorAs<HttpError>());
    EXPECT_EQ(rejected->errorAs<HttpError>()->message(), QStringLiteral("refused here"));
    EXPECT_TRUE(log.isEmpty()) << "a rejected request skips the failure hooks";

    // The unsigned GET is refused with 401. Recorder logs request then error, Scripted resends
    // with the token, and the resent request passes Recorder again before it is answered 200.
    client->interceptors() = {std::make_shared<Recorder>("first", log),
                              std::make_shared<Scripted>(Scripted::Mode::repeatWithToken, client.get(), tokens.access)};
    auto repeated = runTask(client->get(QStringLiteral("/api/v1/me")));
    EXPECT_EQ(repeated.statusCode, 200);
    EXPECT_EQ(log, (QStringList{"first:request", "first:error", "first:request", "first:response"}));
    const auto seen = nas.seen("/api/v1/me");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].header("x-trail"), "firstfirst") << "the repeat passed the chain again";
}

TEST_F(HttpClientTest, ReceiveTimeOutCountsSilenceFromTheLastBytesInVirtualTime)
{
    // The fake sends the first 16 bytes of the content and then stalls; the progress callback
    // shows when those 16 bytes have arrived.
    nas.stallContent();
    RequestOptions options;
    options.receiveTimeout = 15s;
    qint64 received = 0;
    options.onReceiveProgress = [&](qint64 done, qint64) { received = done; };
    auto download = startTask(client->get(QStringLiteral("/api/v1/files/f1/content"), options));
    ASSERT_TRUE(waitUntil([&] { return received == 16; }));

    // The silence is timed from the last bytes received: 14 s is still under the 15 s limit, and 1
    // s more reaches it. The error reports the configured 15 s.
    clock.advance(14s);
    EXPECT_FALSE(download->done);
    clock.advance(1s);
    ASSERT_TRUE(download->done);
    auto error = download->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::receiveTimeout);
    EXPECT_EQ(error->timeout(), std::chrono::milliseconds(15s));
}

TEST_F(HttpClientTest, ArrivingBytesFinishARequestThatWasSilentForAWhile)
{
    nas.stallContent();
    RequestOptions options;
    options.receiveTimeout = 15s;
    options.responseType = ResponseType::bytes;
    qint64 received = 0;
    options.onReceiveProgress = [&](qint64 done, qint64) { received = done; };
    auto download = startTask(client->get(QStringLiteral("/api/v1/files/f1/content"), options));
    ASSERT_TRUE(waitUntil([&] { return received == 16; }));
    // Ten seconds of silence stays below the 15 s limit, so releasing the rest completes the
    // download. The result is the 16 stalled bytes followed by the remainder.
    clock.advance(10s);
    nas.releaseContent();
    ASSERT_TRUE(waitUntil([&] { return download->done; }));
    ASSERT_TRUE(download->value) << "failed";
    EXPECT_EQ(*download->value->bytes(), QByteArray("0123456789abcdefthe rest"));
}

TEST_F(HttpClientTest, CancellingEndsARequestUnderWayAndACancelledTokenSendsNothing)
{
    nas.stallContent();
    auto token = CancelToken::create();
    RequestOptions options;
    options.cancelToken = token;
    qint64 received = 0;
    options.onReceiveProgress = [&](qint64 done, qint64) { received = done; };
    auto download = startTask(client->get(QStringLiteral("/api/v1/files/f1/content"), options));
    ASSERT_TRUE(waitUntil([&] { return received == 16; }));
    // Cancelling mid-download ends the task with a cancel error whose message is the reason given
    // to cancel.
    token->cancel(QStringLiteral("user left"));
    ASSERT_TRUE(waitUntil([&] { return download->done; }));
    ASSERT_TRUE(download->errorAs<HttpError>());
    EXPECT_EQ(download->errorAs<HttpError>()->type(), HttpErrorType::cancel);
    EXPECT_EQ(download->errorAs<HttpError>()->message(), QStringLiteral("user left"));

    const auto before = nas.seen().size();
    // The token is already cancelled, so the request fails as cancel and the fake's count of seen
    // requests stays the same.
    auto late = startTask(client->get(QStringLiteral("/api/v1/me"), options));
    ASSERT_TRUE(waitUntil([&] { return late->done; }));
    EXPECT_EQ(late->errorAs<HttpError>()->type(), HttpErrorType::cancel);
    EXPECT_EQ(nas.seen().size(), before);
}

TEST_F(HttpClientTest, StreamsRequestBodiesAndReportsProgressBothWays)
{
    QByteArray payload(200'000, 'x');
    auto options = signedIn();
    qint64 sent = 0;
    options.onSendProgress = [&](qint64 done, qint64 total) {
        sent = done;
        EXPECT_EQ(total, payload.size());
    };
    Json body{{"name", "big"}, {"padding", payload.toStdString()}};
    const QByteArray encoded = QByteArray::fromStdString(json::compactUtf8(body));
    // Each call returns a new, open, read-only buffer over a by-value copy of the encoded JSON.
    // The stream body is therefore given as a factory plus a known length, not as a device.
    auto opener = [encoded] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(encoded);
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
    // The send-progress lambda captures payload by reference and checks the reported total against
    // its size. Replacing it with the encoded bytes before sending makes that check compare
    // against the real body length.
    payload = encoded;
    auto response = runTask(client->post(QStringLiteral("/api/v1/files/mkdir"),
                                           RequestBody::fromStream(opener, encoded.size(), QStringLiteral("application/json")),
                                           options));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(sent, encoded.size());
    ASSERT_EQ(nas.fileOperations().size(), 1u);
    EXPECT_EQ(nas.fileOperations()[0]["name"], "big");
}

// Large byte bodies leave from a worker thread; the caller sees the same
// answer, and its progress callback still runs on its own thread, once per
// step rather than once per write.
TEST_F(HttpClientTest, ALargeBodyArrivesWholeWithItsProgressOnTheCallersThread)
{
    // The payload is three worker-sized blocks plus 5 bytes. The odd tail means the final progress
    // step is not a whole multiple of the block size.
    const QByteArray payload(3 * HttpNetwork::workerBodyBytes + 5, 'k');
    auto options = signedIn();
    options.headers.set(QStringLiteral("X-Filename"), QStringLiteral("large.bin"));
    options.headers.set(QStringLiteral("X-Parent-Id"), QStringLiteral("root"));
    std::vector<std::pair<qint64, qint64>> progress;
    bool elsewhere = false;
    options.onSendProgress = [&](qint64 done, qint64 total) {
        progress.emplace_back(done, total);
        // Stays true once any progress callback runs on a thread other than the application's main
        // thread.
        elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
    };
    auto response = runTask(client->post(QStringLiteral("/api/v1/files/upload"), RequestBody::fromBytes(payload), options));

    EXPECT_EQ(response.statusCode, 201);
    ASSERT_NE(response.json(), nullptr) << "the answer's headers name it JSON";
    const std::string id = (*response.json())["id"].get<std::string>();
    Sha256Hasher hasher;
    hasher.add(payload);
    // The fake stores a SHA-256 for each uploaded file; matching it against a local hash of the
    // payload proves the body arrived whole and in order.
    EXPECT_EQ(nas.files().sha256Of(id), hasher.finishHex().toStdString());
    EXPECT_EQ(response.realUri.path(), QStringLiteral("/api/v1/files/upload"));
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(payload.size()), qint64(payload.size())));
    // Pairs sort by bytes done first, so a sorted list means progress never went backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // At most one report per progressStep bytes plus two, which fails if progress were reported
    // once per socket write.
    EXPECT_LE(progress.size(), size_t(payload.size() / RelayedReplySource::progressStep + 2));
}

TEST_F(HttpClientTest, ALargeBodysRefusalArrivesWithTheServersCode)
{
    // This request carries no bearer header, so the fake refuses the large body with 401 and a
    // JSON error body.
    const QByteArray payload(2 * HttpNetwork::workerBodyBytes, 'r');
    auto refused = startTask(client->post(QStringLiteral("/api/v1/files/upload"), RequestBody::fromBytes(payload)));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    auto error = refused->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::badResponse);
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->statusCode, 401);
    ASSERT_NE(error->response()->json(), nullptr);
    EXPECT_TRUE(error->response()->json()->contains("error_code"));
}

// A large body sent and waiting for its answer ends like any other request:
// by the receive time-out on the client's clock, its cancel token, or the
// client's forced close.
TEST_F(HttpClientTest, ALargeBodyWaitingForItsAnswerEndsByTimeOutCancelOrClose)
{
    // Each row names how the waiting request is ended and the error type that ending must produce.
    struct Row {
        const char *name;
        std::function<void(HttpClient &, CancelToken &)> end;
        HttpErrorType expected;
    };
    const std::vector<Row> rows{
        {"receive time-out", [&](HttpClient &, CancelToken &) { clock.advance(30s); }, HttpErrorType::receiveTimeout},
        {"cancel", [](HttpClient &, CancelToken &token) { token.cancel(QStringLiteral("user left")); }, HttpErrorType::cancel},
        {"forced close", [](HttpClient &client, CancelToken &) { client.close(true); }, HttpErrorType::cancel},
    };
    const QByteArray padding(2 * HttpNetwork::workerBodyBytes, 'p');
    // While held, the fake keeps file operations such as mkdir unanswered, so the request sits
    // waiting for its answer.
    nas.holdFileOperations();
    for (const auto &row : rows) {
        // Each row gets a fresh client, because the forced-close row leaves its client closed and
        // refusing further requests.
        auto rowClient = HttpClient::create(clock, {.baseUrl = nas.baseUrl()});
        auto token = CancelToken::create();
        auto options = signedIn();
        options.receiveTimeout = 30s;
        options.cancelToken = token;
        auto sending = startTask(rowClient->post(QStringLiteral("/api/v1/files/mkdir"),
                                                 RequestBody::fromJson(Json{{"name", "big"}, {"padding", padding.toStdString()}}),
                                                 options));
        ASSERT_TRUE(waitUntil([&] { return nas.heldFileOperations() == 1; })) << row.name;
        // 29 s is one second short of the 30 s receive time-out, so the request must still be
        // pending before the row's ending is applied. The time-out row then advances a further 30
        // s.
        clock.advance(29s);
        QTest::qWait(20); // the answer could still come
        EXPECT_FALSE(sending->done) << row.name;
        row.end(*rowClient, *token);
        ASSERT_TRUE(waitUntil([&] { return sending->done; })) << row.name;
        auto error = sending->errorAs<HttpError>();
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->type(), row.expected) << row.name;
        // The held operation is released and drained before holding again, so the next row starts
        // with no operation held.
        nas.releaseFileOperations();
        ASSERT_TRUE(waitUntil([&] { return nas.heldFileOperations() == 0; })) << row.name;
        nas.holdFileOperations();
    }
    nas.releaseFileOperations();
}

// Failures before any answer keep their types when the body is large.
TEST_F(HttpClientTest, ALargeBodyToAPortThatRefusesOrNeverAnswersFailsAsAConnectionError)
{
    const QByteArray payload(2 * HttpNetwork::workerBodyBytes, 'c');
    // Listening on a port the system picks and then closing the server leaves a local port that
    // refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusingPort = closed.serverPort();
    closed.close();
    auto refused = startTask(client->put(QStringLiteral("http://127.0.0.1:%1/x").arg(refusingPort), RequestBody::fromBytes(payload)));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    ASSERT_TRUE(refused->errorAs<HttpError>());
    EXPECT_EQ(refused->errorAs<HttpError>()->type(), HttpErrorType::connectionError);
    EXPECT_FALSE(refused->errorAs<HttpError>()->message().isEmpty());

    testing::UnansweringListener listener;
    RequestOptions options;
    options.connectTimeout = 15s;
    auto attempt = startTask(client->put(QStringLiteral("http://127.0.0.1:%1/x").arg(listener.port()),
                                         RequestBody::fromBytes(payload), options));
    QTest::qWait(100); // let the attempt reach the kernel
    ASSERT_FALSE(attempt->done) << "the listener answered after all";
    // The listener accepts nothing, so only the 15 s connect time-out on the virtual clock can end
    // the attempt.
    clock.advance(15s);
    ASSERT_TRUE(waitUntil([&] { return attempt->done; }));
    ASSERT_TRUE(attempt->errorAs<HttpError>());
    EXPECT_EQ(attempt->errorAs<HttpError>()->type(), HttpErrorType::connectionTimeout);
}

TEST_F(HttpClientTest, AStreamedAnswerArrivesChunkByChunkUntilTheServerEndsIt)
{
    auto options = signedIn();
    options.responseType = ResponseType::stream;
    // With ResponseType::stream the call returns once the headers arrive, and the body is then
    // read chunk by chunk through next().
    auto response = runTask(client->get(QStringLiteral("/api/v1/events"), options));
    EXPECT_EQ(response.statusCode, 200);
    auto stream = response.stream();
    ASSERT_TRUE(stream);

    nas.sendEvents("first");
    EXPECT_EQ(runTask(stream->next()), QByteArray("first"));
    nas.sendEvents("second");
    EXPECT_EQ(runTask(stream->next()), QByteArray("second"));
    nas.endEventStreams();
    // Once the server ends the stream, next() yields nullopt instead of a chunk.
    EXPECT_EQ(runTask(stream->next()), std::nullopt);
}

TEST_F(HttpClientTest, ForcedCloseEndsOpenStreamsAndRefusesNewRequests)
{
    auto options = signedIn();
    options.responseType = ResponseType::stream;
    auto response = runTask(client->get(QStringLiteral("/api/v1/events"), options));
    // The read is started before the close so that it is pending when the stream is torn down.
    auto next = startTask(response.stream()->next());
    client->close(true);
    ASSERT_TRUE(waitUntil([&] { return next->done; }));
    // A forced close fails the pending read as cancel, and the fake then sees the event stream
    // close.
    EXPECT_EQ(next->errorAs<HttpError>()->type(), HttpErrorType::cancel);
    ASSERT_TRUE(waitUntil([&] { return nas.openEventStreams() == 0; }));

    auto refused = startTask(client->get(QStringLiteral("/api/v1/me")));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    // After a forced close the client refuses new requests with connectionError, not cancel.
    EXPECT_EQ(refused->errorAs<HttpError>()->type(), HttpErrorType::connectionError);
}

TEST_F(HttpClientTest, ARefusedConnectionIsAConnectionErrorWithTheSystemsDescription)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto failed = startTask(client->get(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    ASSERT_TRUE(waitUntil([&] { return failed->done; }));
    auto error = failed->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::connectionError);
    EXPECT_FALSE(error->message().isEmpty());
    // The connection never opened, so the error carries no response.
    EXPECT_FALSE(error->response());
}

TEST_F(HttpClientTest, ConnectTimeOutEndsAnUnansweredConnectionAttemptInVirtualTime)
{
    testing::UnansweringListener listener;
    RequestOptions options;
    options.connectTimeout = 15s;
    // The receive time-out is set well beyond the connect time-out, so the error at 15 s can only
    // come from the connect timer.
    options.receiveTimeout = 60s;
    auto attempt = startTask(client->get(QStringLiteral("http://127.0.0.1:%1/x").arg(listener.port()), options));
    QTest::qWait(100); // let the attempt reach the kernel
    ASSERT_FALSE(attempt->done) << "the listener answered after all";
    clock.advance(14s);
    EXPECT_FALSE(attempt->done);
    clock.advance(1s);
    ASSERT_TRUE(attempt->done);
    auto error = attempt->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::connectionTimeout);
}

} // namespace
} // namespace kestrova
