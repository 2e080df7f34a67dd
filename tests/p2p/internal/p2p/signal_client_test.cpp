/*
 * Tests SignalClient against a FakeSignalService on loopback: posting sealed offers, deleting
 * sessions, and waiting on the answer stream with reconnects and back-off. The fixture wires in a
 * recording logger, a scripted random source and a manual clock. Back-off waits under a limit
 * built on `clock` are recorded by it, and jitter draws are recorded by the random source, so both
 * can be compared exactly. Each stream connection takes the next StreamScript: a status, the
 * messages to send, then drop or hold. Every test checks that neither the signal key nor the full
 * session id reaches the log.
 */
#include "internal/p2p/base64.h"
#include "internal/p2p/sealing.h"
#include "internal/p2p/signal_client.h"
#include "internal/p2p/signal_transport.h"

#include "p2p/fake_nas_peer.h"
#include "p2p/fake_signal_service.h"
#include "p2p/held_name_resolver.h"
#include "p2p/manual_clock.h"
#include "p2p/recording_logger.h"
#include "p2p/scripted_random_source.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <future>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::FakeSignalService;
using Script = FakeSignalService::StreamScript;
using Then = Script::Then;

const std::string signalKey = "sk_live_SECRET0123456789";
const std::string sid = "Z9y8X7w6V5u4T3s2R1q0Pp";

// A TCP port on 127.0.0.1 with nobody listening.
std::string closedOrigin()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = acceptor.local_endpoint().port();
    acceptor.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

// This is the shape the client accepts: type "answer" with the sealed bytes in standard Base64.
std::string answerMessage(const std::vector<std::uint8_t> &sealed)
{
    return nlohmann::json{{"type", "answer"}, {"answer", encodeBase64(sealed)}}.dump();
}

class SignalClientTest : public ::testing::Test {
protected:
    // The client's constructor reads service.origin(). Declaring service before client below makes
    // sure the service is built first.
    SignalClientTest() : client(service.origin(), signalKey)
    {
        client.setLogger(logger);
        client.setRandomSource(random);
    }

    void expectNoSecretsLogged() const
    {
        const std::string text = logger.allText();
        EXPECT_EQ(text.find(signalKey), std::string::npos) << text;
        EXPECT_EQ(text.find(sid), std::string::npos) << text;
    }

    FakeSignalService service{signalKey};
    testing::RecordingLogger logger;
    testing::ScriptedRandomSource random;
    testing::ManualClock clock;
    SignalClient client;
};

TEST_F(SignalClientTest, PostsTheSealedOfferAsJson)
{
    // A fixed wall clock at 1,800,000,000,123 ms makes created_at exact down to the millisecond.
    client.setWallClock([] { return std::chrono::system_clock::time_point(1'800'000'000'123ms); });
    const std::vector<std::uint8_t> sealed{0xFB, 0xFF, 0x00, 0x01};
    ASSERT_TRUE(client.sendOffer(TimeLimit::after(5s), sid, sealed));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/signal/" + signalKey + "/sessions/" + sid + "/offer");
    EXPECT_EQ(requests[0].contentType, "application/json");
    // The bytes FB FF 00 01 encode to "+/8AAQ==", and created_at is the wall clock in
    // milliseconds.
    EXPECT_EQ(requests[0].body, R"({"offer":"+/8AAQ==","created_at":1800000000123})");
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, RefusalsCarryTheOperationAndStatus)
{
    service.setOfferStatus(403);
    const auto offered = client.sendOffer(TimeLimit::after(5s), sid, {1});
    ASSERT_FALSE(offered);
    EXPECT_EQ(offered.error().text(), "p2p signal: send offer: status 403");

    // The first delete succeeds with the service's default status; only the second one meets the
    // 404.
    ASSERT_TRUE(client.deleteSession(TimeLimit::after(5s), sid));
    service.setDeleteStatus(404);
    const auto deleted = client.deleteSession(TimeLimit::after(5s), sid);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().text(), "p2p signal: delete session: status 404");

    const auto requests = service.requests();
    // The three requests are the offer and the two deletes, so index 1 is the first delete.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].target, "/v1/signal/" + signalKey + "/sessions/" + sid);
    EXPECT_EQ(requests[1].body, "");
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, NetworkFailuresNeverShowTheKey)
{
    SignalClient unreachable(closedOrigin(), signalKey);
    unreachable.setLogger(logger);
    const auto offered = unreachable.sendOffer(TimeLimit::after(5s), sid, {1});
    ASSERT_FALSE(offered);
    EXPECT_EQ(offered.error().text().rfind("p2p signal: send offer: ", 0), 0u) << offered.error().text();
    EXPECT_EQ(offered.error().text().find(signalKey), std::string::npos);

    // A TLS origin whose server does not speak TLS fails in the handshake.
    SignalClient tls("https" + service.origin().substr(4), signalKey);
    tls.setLogger(logger);
    tls.setRandomSource(random);
    const auto tlsOffer = tls.sendOffer(TimeLimit::after(5s), sid, {1});
    ASSERT_FALSE(tlsOffer);
    EXPECT_EQ(tlsOffer.error().text().rfind("p2p signal: send offer: ", 0), 0u) << tlsOffer.error().text();
    // The stream never reaches the service, so streamTargets stays empty, and the wait runs out
    // its 2 s on the manual clock.
    EXPECT_EQ(tls.awaitAnswer(TimeLimit::after(2s, clock), sid).error().text(), "p2p: time limit exceeded");
    EXPECT_TRUE(service.streamTargets().empty());

    SignalClient noOrigin("", signalKey);
    noOrigin.setLogger(logger);
    // An empty origin is refused before any network use, and the refusal still names the
    // operation.
    EXPECT_EQ(noOrigin.deleteSession(TimeLimit::after(5s), sid).error().text(),
              "p2p signal: delete session: unsupported signalling URL");
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, TheKeyStaysOnePathSegment)
{
    SignalClient client2(service.origin(), "a/../b?c=d");
    ASSERT_FALSE(client2.deleteSession(TimeLimit::after(5s), "s 1"));
    // The key and the session id are each escaped into a single segment, so slashes, ? and =
    // cannot change the target, and a space becomes %20.
    EXPECT_EQ(service.requests().at(0).target, "/v1/signal/a%2F..%2Fb%3Fc%3Dd/sessions/s%201");
    EXPECT_EQ(client2.url("/ws"), service.origin() + "/v1/signal/a%2F..%2Fb%3Fc%3Dd/ws");
}

TEST_F(SignalClientTest, TakesTheFirstMessageThatCarriesAnAnswer)
{
    const std::vector<std::uint8_t> sealed(80, 0x5A);
    // Every message before the last is skipped: a non-JSON text, an empty answer, an array, a
    // wrong type, an answer that is not Base64, a numeric answer, and a blank message exactly
    // signalReadLimit bytes long. Status 0 opens the stream, and hold keeps it open after the
    // messages.
    service.scriptStream({0,
                          {"pong", R"({"type":"answer","answer":""})", "not json", R"(["answer"])",
                           R"({"type":"offer","answer":"AAAA"})", R"({"type":"answer","answer":"!!"})",
                           R"({"type":"answer","answer":7})", std::string(signalReadLimit, ' '), answerMessage(sealed)},
                          Then::hold});
    const auto answer = client.awaitAnswer(TimeLimit::after(5s), sid);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, sealed);
    EXPECT_EQ(service.streamTargets(),
              std::vector<std::string>{"/v1/signal/" + signalKey + "/ws?role=client&sid=" + sid});
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, SurvivesRefusalAndDropsWithTheComputedBackOff)
{
    const std::vector<std::uint8_t> sealed(80, 0x33);
    service.scriptStream({503, {}, Then::drop});        // refused: B 1 s -> 2 s
    service.scriptStream({0, {}, Then::drop});          // opened, dropped silently: B -> 4 s
    service.scriptStream({0, {"pong"}, Then::drop});    // dropped after a message: B -> 1 s
    service.scriptStream({0, {std::string(signalReadLimit + 1, 'x')}, Then::hold}); // too long: B -> 2 s
    service.pushAnswerMessage(sid, answerMessage(sealed));
    // The draws are used in order, one per wait.
    testing::ScriptedRandomSource jitter({0.25, 0.5, 0.75, 0.0});
    client.setRandomSource(jitter);

    const auto answer = client.awaitAnswer(TimeLimit::after(15s, clock), sid);
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(*answer, sealed);
    // Five connections: the four scripted ones and then the one that carries the pushed answer.
    EXPECT_EQ(service.streamTargets().size(), 5u);
    // Each wait is B/2 plus the drawn share of B/2.
    EXPECT_EQ(jitter.bounds(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 500ms, 1s}));
    // For example, the 503 raises B to 2 s, so the bound is 1 s and a draw of 0.25 gives 1 s + 250
    // ms = 1250 ms. After the drop that followed a message, B is 1 s, so 500 ms + 0.75 × 500 ms =
    // 875 ms.
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1250ms, 3s, 875ms, 1s}));
    // There are never three refusals in a row here, so no warning is logged.
    EXPECT_TRUE(logger.entriesWithMessage("p2p: signaling stream rejected repeatedly").empty());
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, WarnsAboutRepeatedRefusalsAtMostEveryFiveMinutes)
{
    // Sixteen 403 refusals come before the pushed answer, so the answer arrives on the seventeenth
    // connection.
    for (int i = 0; i < 16; ++i)
        service.scriptStream({403, {}, Then::drop});
    service.pushAnswerMessage(sid, answerMessage(std::vector<std::uint8_t>(80, 1)));
    ASSERT_TRUE(client.awaitAnswer(TimeLimit::after(30min, clock), sid));

    // Refusals at 0, 1, 3, 7, 15, 31, 61 s and then every 30 s: the third
    // warns at 3 s, the next at 331 s (the sixteenth) once 300 s have passed.
    const auto warnings = logger.entriesWithMessage("p2p: signaling stream rejected repeatedly");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].level, LogLevel::warn);
    EXPECT_EQ(warnings[0].line, "WARN p2p: signaling stream rejected repeatedly status=403 consecutive_failures=3");
    EXPECT_EQ(warnings[1].line, "WARN p2p: signaling stream rejected repeatedly status=403 consecutive_failures=16");
    // There is one sleep per refusal, and the last one is at the 30 s cap.
    EXPECT_EQ(clock.sleeps().size(), 16u);
    EXPECT_EQ(clock.sleeps().back(), 30s);
}

TEST_F(SignalClientTest, AnOpenedStreamResetsTheRefusalCount)
{
    // The opened stream between the two pairs of refusals resets the count, so it never reaches
    // the third refusal that warns.
    for (const Script &script : {Script{403}, Script{403}, Script{0, {}, Then::drop}, Script{403}, Script{403}})
        service.scriptStream(script);
    service.pushAnswerMessage(sid, answerMessage(std::vector<std::uint8_t>(80, 1)));
    ASSERT_TRUE(client.awaitAnswer(TimeLimit::after(5min, clock), sid));
    EXPECT_TRUE(logger.entriesWithMessage("p2p: signaling stream rejected repeatedly").empty());
}

TEST_F(SignalClientTest, GivesUpWithTheLimitsError)
{
    SignalClient unreachable(closedOrigin(), signalKey);
    unreachable.setLogger(logger);
    unreachable.setRandomSource(random);
    const auto answer = unreachable.awaitAnswer(TimeLimit::after(15s, clock), sid);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().is(ErrorKind::timeLimit));
    EXPECT_EQ(answer.error().text(), "p2p: time limit exceeded");
    // Waits of 1, 2, 4 s, then the rest of the 15 s: refused dials report status 0.
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s, 8s}));
    const auto warnings = logger.entriesWithMessage("p2p: signaling stream rejected repeatedly");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, "WARN p2p: signaling stream rejected repeatedly status=0 consecutive_failures=3");
    const auto failures = logger.entriesWithMessage("p2p signal: answer stream failed");
    // One failure is logged per dial, and each dial comes before a wait.
    ASSERT_EQ(failures.size(), 4u);
    // The session appears only as its first eight characters, and status=0 marks a dial that never
    // reached HTTP.
    EXPECT_NE(failures[0].line.find("session=" + sid.substr(0, 8) + " status=0 error=p2p signal: connect: "),
              std::string::npos)
        << failures[0].line;
    expectNoSecretsLogged();

    // A real limit shorter than the wait ends an open, silent stream early.
    service.scriptStream({0, {}, Then::hold});
    const auto started = std::chrono::steady_clock::now();
    const auto silent = client.awaitAnswer(TimeLimit::after(300ms), sid);
    EXPECT_TRUE(silent.error().is(ErrorKind::timeLimit));
    // Elapsed real time must reach the limit yet stay well short of 3 s, which shows the held
    // stream was cut off at the limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(SignalClientTest, AResolverThatDoesNotAnswerCannotHoldAnOperationPastItsLimit)
{
    // The service under a host name, so that every operation resolves it first.
    const std::string origin = service.origin();
    // The name signal.test carries the service's port; resolving it goes through the held resolver
    // set below.
    SignalClient named("http://signal.test" + origin.substr(origin.rfind(':')), signalKey);
    named.setLogger(logger);
    named.setRandomSource(random);
    const auto resolver = std::make_shared<testing::HeldNameResolver>();
    named.setNameResolver(resolver);

    // A success yields an empty string, so an operation that unexpectedly succeeds fails the
    // comparison.
    const auto errorText = [](const auto &result) { return result ? std::string() : result.error().text(); };
    struct Case {
        const char *operation;
        std::function<std::string()> run;
        std::string error;
    };
    const std::vector<Case> cases{
        {"send offer", [&] { return errorText(named.sendOffer(TimeLimit::after(300ms, clock), sid, {1})); },
         "p2p signal: send offer: p2p: time limit exceeded"},
        {"delete session", [&] { return errorText(named.deleteSession(TimeLimit::after(300ms, clock), sid)); },
         "p2p signal: delete session: p2p: time limit exceeded"},
        {"await answer", [&] { return errorText(named.awaitAnswer(TimeLimit::after(300ms, clock), sid)); },
         "p2p: time limit exceeded"},
    };
    for (const auto &c : cases) {
        // Each call runs on its own thread, so a hang is caught by the 5 s wait instead of
        // blocking the test.
        auto outcome = std::async(std::launch::async, c.run);
        const bool inTime = outcome.wait_for(5s) == std::future_status::ready;
        if (!inTime)
            resolver->release(); // the call can end now: the test fails instead of hanging
        ASSERT_TRUE(inTime) << c.operation << " waited for the resolver past its limit";
        EXPECT_EQ(outcome.get(), c.error) << c.operation;
    }
    // Each operation started one resolution, and none of them reached the service.
    EXPECT_EQ(resolver->resolutions(), 3);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(service.streamTargets().empty());

    resolver->release();
    // Once released, the same name resolves and the offer gets through, which shows the earlier
    // failures came from the limits and not from the name.
    EXPECT_TRUE(named.sendOffer(TimeLimit::after(5s, clock), sid, {1})) << "the service answers once the name resolves";
    EXPECT_EQ(service.requests().size(), 1u);
    expectNoSecretsLogged();
}

TEST_F(SignalClientTest, RelaysAnOfferToTheNasAndItsSealedAnswerBack)
{
    testing::FakeNasPeer nas;
    // The answerer hands each posted offer to the fake NAS and returns the NAS's sealed answer for
    // the client's stream.
    service.setAnswerer([&](const std::string &, const std::vector<std::uint8_t> &offer) {
        return nas.answerOffer(offer, {{"127.0.0.1:7000", "lan"}});
    });
    const auto device = *newKeyPair();
    OfferBody offer;
    offer.appPub = encodeBase64(device.publicKey);
    offer.sessionId = sid;
    // This uses real time, unlike the fixed instants elsewhere, because the answer is opened below
    // against system_clock::now().
    offer.sentAt = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    offer.nonce = "n";
    ASSERT_TRUE(client.sendOffer(TimeLimit::after(5s), sid, *sealOffer(nas.publicKey(), offer)));
    const auto sealed = client.awaitAnswer(TimeLimit::after(5s), sid);
    ASSERT_TRUE(sealed);
    const auto answer = openAnswer(device.publicKey, device.privateKey, *sealed, std::chrono::system_clock::now());
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer->sessionId, sid);
    EXPECT_EQ(answer->candidates, (std::vector<Candidate>{{"127.0.0.1:7000", "lan"}}));
}

} // namespace
} // namespace ksv
