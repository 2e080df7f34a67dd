/*
 * Tests the NAS HTTP client as the fixture's container builds it: where its base URL points, the
 * offline guard, which answers are reported to the route, the timeouts each transfer policy
 * imposes, and the order of its interceptors. Each test signs in or reshapes the route, then
 * drives requests with runTask, or with startTask and finish when the request must fail or stay
 * pending. Timeouts are triggered by advancing the fixture's fake clock rather than by waiting.
 * The active client is rebuilt whenever the route changes, so tests read dio() again after each
 * route change.
 */
#include "core/api/api_exception.h"
#include "core/api/auth_interceptor.h"
#include "core/api/nas_answer_observer.h"
#include "core/api/transfer_timeout_interceptor.h"
#include "core/bugreport/bug_report_interceptor.h"
#include "core/api/nas_dio.h"
#include "core/api/offline_guard_interceptor.h"
#include "core/api/transfer_policy.h"
#include "nas/nas_fixture.h"
#include "support/unanswering_listener.h"

#include <QBuffer>

using namespace std::chrono_literals;

namespace kestrova {
namespace {

using testing::FakeNas;
using testing::FakeReply;
using testing::runTask;
using testing::startTask;
using testing::waitUntil;

// Uses the fixture's fake NAS, route, clock, container and token storage unchanged; gtest gives
// each test a fresh fixture.
class NasClientTest : public testing::NasFixture {};

TEST_F(NasClientTest, WithoutAProfileAnEmptyRouteMeansTheLocalNasAddress)
{
    route->setHasActiveProfile(false);
    route->goOffline();
    EXPECT_EQ(dio().options().baseUrl, QStringLiteral("http://127.0.0.1:7070"));

    // Pointing the local address at the fake NAS shows that the empty route resolves to that
    // address for real requests: the /me call lands on the fake NAS.
    route->setLocalNasBaseUrl(nas.baseUrl());
    signIn();
    auto me = runTask(dio().get(QStringLiteral("/api/v1/me")));
    EXPECT_EQ(me.statusCode, 200);
    EXPECT_EQ(nas.seen("/api/v1/me").size(), 1u);
}

TEST_F(NasClientTest, OfflineWithAProfileRefusesBeforeAnyTokenIsReadExceptPublicCallsElsewhere)
{
    signIn();
    route->goOffline();
    route->setLocalNasBaseUrl(nas.baseUrl());
    // Token reads now fail, so a request that got as far as reading a token would fail another
    // way; the connection error expected below shows the offline guard refused first.
    storage.backend->failWith(-2, testing::MemorySecureStorage::Operation::read);

    auto refused = startTask(dio().get(QStringLiteral("/api/v1/me")));
    finish(refused);
    const auto error = refused->errorAs<HttpError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), HttpErrorType::connectionError);
    // ApiException maps the guard's connection error to the network code and the user-facing
    // reconnect message.
    const auto api = ApiException::fromDioError(*error);
    EXPECT_EQ(api.code(), QStringLiteral("RUNTIME_NETWORK"));
    EXPECT_EQ(api.message(), QStringLiteral("NAS is offline. Reconnect to continue."));

    RequestOptions publicCall;
    // noAuth marks a public call that needs no credentials.
    publicCall.extra.insert(requestextra::noAuth, true);
    auto sameOrigin = startTask(dio().get(QStringLiteral("/api/v1/me"), publicCall));
    finish(sameOrigin);
    // Even a public call to the active NAS's own origin is refused while offline, with the guard's
    // own message.
    EXPECT_EQ(sameOrigin->errorAs<HttpError>()->message(), OfflineGuardInterceptor::offlineMessage);

    FakeNas elsewhere;
    // A public call to another host passes the guard; that fake NAS answers 401, which proves the
    // request reached it.
    auto other = startTask(dio().get(elsewhere.baseUrl() + QStringLiteral("/api/v1/me"), publicCall));
    finish(other);
    ASSERT_TRUE(other->errorAs<HttpError>());
    EXPECT_EQ(other->errorAs<HttpError>()->response()->statusCode, 401) << "it reached the other host";
    // None of the three requests reached the active NAS.
    EXPECT_TRUE(nas.seen().empty());
}

TEST_F(NasClientTest, SuccessfulAnswersAreReportedToTheRouteWithTheirAddress)
{
    signIn();
    nas.answerNext("GET", "/api/v1/me", FakeReply{204, ""});
    runTask(dio().get(QStringLiteral("/api/v1/me")));
    ASSERT_EQ(route->answered.size(), 1);
    // The route records the full URL that answered: base URL plus path.
    EXPECT_EQ(route->answered[0].toString(), nas.baseUrl() + QStringLiteral("/api/v1/me"));

    nas.answerNext("GET", "/api/v1/me", FakeReply{304, ""});
    RequestOptions notModifiedIsFine;
    // Widening validateStatus lets 304 resolve as a response rather than an error, yet the route
    // still counts only the earlier 204.
    notModifiedIsFine.validateStatus = [](int status) { return status < 400; };
    EXPECT_EQ(runTask(dio().get(QStringLiteral("/api/v1/me"), notModifiedIsFine)).statusCode, 304);
    EXPECT_EQ(route->answered.size(), 1) << "304 is no success answer";
}

TEST_F(NasClientTest, FollowsTheActiveUrlWhileRequestsUnderWayFinishOnTheOldClient)
{
    signIn();
    // Stalled content keeps the download open after its first bytes, so it is still under way when
    // the route switches.
    nas.stallContent();
    // The client is taken before the switch; the download started on it must outlive its
    // replacement.
    auto first = container.read(dioProvider).client();
    qint64 received = 0;
    RequestOptions options;
    options.onReceiveProgress = [&](qint64 done, qint64) { received = done; };
    options.responseType = ResponseType::bytes;
    auto download = startTask(first->get(QStringLiteral("/api/v1/files/f/content"), options));
    ASSERT_TRUE(waitUntil([&] { return received > 0; }));

    FakeNas other;
    // Going online at another URL makes the provider build a new client with that base URL.
    route->goOnline(other.baseUrl(), ConnTransport::customDomain);
    EXPECT_EQ(dio().options().baseUrl, other.baseUrl());
    EXPECT_NE(container.read(dioProvider).client(), first);

    nas.releaseContent();
    finish(download);
    ASSERT_TRUE(download->value);
    // After the content is released, the download completes on the old client and yields 24 bytes.
    EXPECT_EQ(download->value->bytes()->size(), 24);
}

TEST_F(NasClientTest, DownloadsMayBeSilentForAMinuteWhileOrdinaryCallsGiveUpAfter15s)
{
    signIn();
    nas.stallContent();
    // Starts a stalled read of the content endpoint, either plainly or under the downloads policy,
    // and waits for 16 bytes so the silence measured starts after data flowed.
    auto start = [&](bool asDownload) {
        // Held by shared pointer because the progress callback outlives this helper's frame.
        auto received = std::make_shared<qint64>(0);
        auto request = [this, received](RequestOptions options, CancelTokenPtr token) {
            options.cancelToken = std::move(token);
            options.onReceiveProgress = [received](qint64 done, qint64) { *received = done; };
            return dio().get(QStringLiteral("/api/v1/files/f/content"), std::move(options));
        };
        auto outcome = asDownload ? startTask(TransferPolicy::run<HttpResponse>(*clock, TransferPolicy::downloads, request, nullptr))
                                  : startTask(request(RequestOptions{}, nullptr));
        EXPECT_TRUE(waitUntil([&] { return *received == 16; }));
        return outcome;
    };

    auto ordinary = start(false);
    // Ordinary calls time out at exactly 15 s of silence: 14,999 ms leaves the call pending, and
    // one more millisecond ends it.
    clock->advance(14'999ms);
    EXPECT_FALSE(ordinary->done);
    clock->advance(1ms);
    ASSERT_TRUE(ordinary->done);
    EXPECT_EQ(ordinary->errorAs<HttpError>()->type(), HttpErrorType::receiveTimeout);

    auto download = start(true);
    // Under the downloads policy the receive timeout is 60 s, and the error reports that value.
    clock->advance(59s);
    EXPECT_FALSE(download->done);
    clock->advance(1s);
    ASSERT_TRUE(download->done);
    EXPECT_EQ(download->errorAs<HttpError>()->type(), HttpErrorType::receiveTimeout);
    EXPECT_EQ(download->errorAs<HttpError>()->timeout(), std::chrono::milliseconds(60s));
    nas.releaseContent();
}

TEST_F(NasClientTest, APolicyConnectTimeOutReplacesTheClientsOwn)
{
    signIn();
    // The listener never answers, so the attempt can only end by timing out while connecting.
    testing::UnansweringListener listener;
    const TransferPolicy quick{.connectTimeout = 3s, .receiveTimeout = 60s, .deadline = std::nullopt};
    auto attempt = startTask(TransferPolicy::run<HttpResponse>(
        *clock, quick,
        [&](RequestOptions options, CancelTokenPtr token) {
            options.cancelToken = std::move(token);
            return dio().get(QStringLiteral("http://127.0.0.1:%1/x").arg(listener.port()), std::move(options));
        },
        nullptr));
    // A real wait gives the request time to start connecting before the fake clock moves.
    QTest::qWait(100);
    // Three fake seconds suffice because the policy's 3 s connect timeout is used instead of the
    // client's own.
    clock->advance(3s);
    ASSERT_TRUE(attempt->done);
    EXPECT_EQ(attempt->errorAs<HttpError>()->type(), HttpErrorType::connectionTimeout);
}

// Hands out one KiB, then nothing more: an upload that stops making progress.
class StalledUpload : public QIODevice {
public:
    // Opened at construction so the client can read from it at once.
    StalledUpload() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Reports 1024 bytes until the kilobyte has been handed out, then only what the base class
    // buffers.
    qint64 bytesAvailable() const override { return (_given ? 0 : 1024) + QIODevice::bytesAvailable(); }
    // Never at end, so the body never completes and the client keeps waiting to send more.
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // Later reads return 0, meaning no data yet rather than end of stream for this sequential
        // device.
        if (_given)
            return 0;
        _given = true;
        const qint64 n = std::min<qint64>(max, 1024);
        std::fill(data, data + n, 'u');
        return n;
    }
    // Read-only: any write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool _given = false;
};

TEST_F(NasClientTest, AnUploadBodyStillSendingAtTheDeadlineFailsAsASendTimeOutUnlessTheCallerCancelled)
{
    signIn();
    auto startUpload = [&](CancelTokenPtr caller) {
        auto sent = std::make_shared<qint64>(0);
        auto outcome = startTask(TransferPolicy::run<HttpResponse>(
            *clock, TransferPolicy::uploadBody,
            [this, sent](RequestOptions options, CancelTokenPtr token) {
                options.cancelToken = std::move(token);
                options.onSendProgress = [sent](qint64 done, qint64) { *sent = done; };
                // The factory builds a fresh stalled device on each call; the declared 1 MiB size
                // is far beyond the 1 KiB it ever gives, so sending never finishes.
                auto body = RequestBody::fromStream([] { return std::make_unique<StalledUpload>(); }, 1 << 20);
                return dio().post(QStringLiteral("/api/v1/files/upload"), std::move(body), std::move(options));
            },
            std::move(caller)));
        EXPECT_TRUE(waitUntil([&] { return *sent > 0; }));
        return outcome;
    };

    auto late = startUpload(nullptr);
    // The upload-body policy's deadline is 90 s: 89 s leaves the upload pending, and the next
    // second fails it as a send timeout.
    clock->advance(89s);
    EXPECT_FALSE(late->done);
    clock->advance(1s);
    ASSERT_TRUE(late->done);
    const auto timedOut = late->errorAs<HttpError>();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->type(), HttpErrorType::sendTimeout);
    EXPECT_EQ(timedOut->timeout(), std::chrono::milliseconds(90s));
    EXPECT_EQ(timedOut->request().path, QStringLiteral("/api/v1/files/upload"));

    // Second run: the caller's token is cancelled at 10 s, before the deadline, so the outcome is
    // a cancel error instead.
    auto caller = CancelToken::create();
    auto cancelled = startUpload(caller);
    clock->advance(10s);
    caller->cancel(QStringLiteral("stop"));
    finish(cancelled);
    EXPECT_EQ(cancelled->errorAs<HttpError>()->type(), HttpErrorType::cancel);
    // After the cancel, no fake-clock timer remains pending.
    EXPECT_EQ(clock->activeTimerCount(), 0u) << "the deadline timer ended with the run";
}

TEST_F(NasClientTest, DownloadPolicyOptionsCarryOnlyTheConnectTimeOutAsExtraValue)
{
    // options() combines the given headers and response type with the policy's timeouts; only the
    // connect timeout travels in extra.
    const auto options = TransferPolicy::downloads.options({{"Range", "bytes=0-9"}}, ResponseType::stream);
    EXPECT_EQ(options.receiveTimeout, std::chrono::milliseconds(60s));
    EXPECT_EQ(options.extra.size(), 1);
    EXPECT_EQ(options.extraDuration(requestextra::connectTimeout), std::chrono::milliseconds(15s));
    // The lowercase lookup finds the "Range" header, so header lookup ignores case.
    EXPECT_EQ(options.headers.value("range"), QStringLiteral("bytes=0-9"));
    EXPECT_EQ(options.responseType, ResponseType::stream);
    EXPECT_TRUE(TransferPolicy::uploadBody.options().extra.isEmpty());
}

// Stands in for the recorder of installed bug reporting.
class Recorder final : public HttpInterceptor {};

TEST_F(NasClientTest, InterceptorsRunInTheirFixedOrderAndTheRecorderOnlyOnceInstalled)
{
    // Names each interceptor by its concrete type, in the client's order; an unknown type shows as
    // "?".
    auto kinds = [](const HttpClient &client) {
        std::vector<std::string> names;
        for (const auto &interceptor : client.interceptors()) {
            const HttpInterceptor &i = *interceptor;
            names.push_back(dynamic_cast<const TransferTimeoutInterceptor *>(&i) ? "timeout"
                            : dynamic_cast<const OfflineGuardInterceptor *>(&i) ? "offline"
                            : dynamic_cast<const AuthInterceptor *>(&i)         ? "auth"
                            : dynamic_cast<const NasAnswerObserver *>(&i)       ? "observer"
                            : dynamic_cast<const Recorder *>(&i)                ? "recorder"
                                                                                : "?");
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(kinds(dio()), (Names{"timeout", "offline", "auth", "observer"}));
    // The bare client carries only the timeout interceptor.
    EXPECT_EQ(kinds(*buildBareNasDio(*clock, nas.baseUrl())), (Names{"timeout"}));

    // The recorder appears last in each client built after it is installed.
    installBugReportInterceptor(std::make_shared<Recorder>());
    route->goOnline(QStringLiteral("http://127.0.0.1:9"), ConnTransport::cloudflare); // a new client
    EXPECT_EQ(kinds(dio()), (Names{"timeout", "offline", "auth", "observer", "recorder"}));
    // A per-NAS client has no offline guard and no observer: only timeout, auth and the recorder.
    EXPECT_EQ(kinds(*buildNasDio(*clock, {.baseUrl = nas.baseUrl(), .tokenStore = tokenStore(), .onAuthFailure = {}})),
              (Names{"timeout", "auth", "recorder"}));
    EXPECT_EQ(kinds(*buildBareNasDio(*clock, nas.baseUrl())), (Names{"timeout", "recorder"}));
    // Uninstalled with null so that later tests build clients without the recorder.
    installBugReportInterceptor(nullptr);
}

TEST_F(NasClientTest, APerNasClientReachesItsNasWhileTheActiveNasIsOffline)
{
    signIn();
    route->goOffline();
    // The per-NAS client bypasses the offline guard, and its answers are not reported to the
    // route.
    auto perNas = buildNasDio(*clock, {.baseUrl = nas.baseUrl(), .tokenStore = tokenStore(), .onAuthFailure = [] {}});
    EXPECT_EQ(runTask(perNas->get(QStringLiteral("/api/v1/me"))).statusCode, 200);
    EXPECT_TRUE(route->answered.isEmpty());

    auto bare = buildBareNasDio(*clock, nas.baseUrl());
    const auto health = runTask(bare->get(QStringLiteral("/api/v1/health")));
    // Health needs no credentials, so the unsigned client gets the JSON status.
    EXPECT_EQ((*health.json())["status"], "ok") << "the unsigned client reaches what needs no credentials";
    auto unsignedCall = startTask(bare->get(QStringLiteral("/api/v1/me")));
    finish(unsignedCall);
    // Without a token, /me fails and maps to the invalid-token code; the NAS saw no authorization
    // header.
    EXPECT_EQ(ApiException::fromDioError(*unsignedCall->errorAs<HttpError>()).code(), QStringLiteral("AUTH_INVALID_TOKEN"));
    EXPECT_FALSE(nas.seen("/api/v1/me").back().header("authorization"));
}

} // namespace
} // namespace kestrova
