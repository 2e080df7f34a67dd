#include "internal/p2p/connect_flow.h"

#include "internal/p2p/secure_random.h"

#include "p2p/fake_direct_nas.h"
#include "p2p/fake_signal_service.h"
#include "p2p/fake_stun_server.h"
#include "p2p/plain_http_client.h"
#include "p2p/recording_logger.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::FakeDirectNas;
using testing::FakeNasPeer;
using testing::FakeSignalService;
using testing::FakeStunServer;
using testing::PlainHttpClient;
using testing::SelfSignedCertificate;

std::vector<std::string> stageNames(const StageTimings &timing)
{
    std::vector<std::string> names;
    for (const auto &[stage, millis] : timing)
        names.push_back(stage);
    return names;
}

// The stage order expected on success; the failure cases compare against prefixes of it.
const std::vector<std::string> allStages(connectStages.begin(), connectStages.end());

class ConnectFlowTest : public ::testing::Test {
protected:
    ConnectConfig config(std::chrono::nanoseconds timeout = 10s)
    {
        ConnectConfig cfg;
        cfg.signalURL = service.origin();
        cfg.signalKey = signalKey;
        cfg.nasPubB64 = nas.publicKeyBase64();
        cfg.certFingerprint = certificate.pin();
        cfg.jwt = "nas-access-token";
        cfg.stunServers = {stun.address()};
        cfg.timeout = timeout;
        cfg.logger = &log;
        return cfg;
    }

    ConnectEnvironment environment(std::vector<std::string> lan = {})
    {
        ConnectEnvironment env;
        // lan is captured by value, so the callback stays valid after this method returns.
        env.lanAddresses = [lan] { return lan; };
        env.stunWindow = 100ms;
        return env;
    }

    // The DELETE requests the signalling service received.
    std::vector<std::string> deletes() const
    {
        std::vector<std::string> targets;
        for (const auto &request : service.requests()) {
            if (request.method == "DELETE")
                targets.push_back(request.target);
        }
        return targets;
    }

    const testing::RecordingLogger::Entry *timingLine() const
    {
        // The entries are stored in a member, so the returned pointer stays valid after return
        // until the next call replaces them.
        lines = log.entriesWithMessage("p2p: connect timing");
        // Null unless exactly one timing line was logged, so a duplicated line fails as surely as
        // a missing one.
        return lines.size() == 1 ? &lines[0] : nullptr;
    }

    // An in-process answer for an offer, sealed to the device like the NAS
    // would; the offer goes to this answerer's key.
    void answerWith(ConnectConfig &cfg, std::function<std::string(const nlohmann::json &offer)> reply)
    {
        // Offers are sealed to this key, so pointing the config at the peer is what lets it open
        // them.
        cfg.nasPubB64 = peer.publicKeyBase64();
        service.setAnswerer([this, reply](const std::string &, const std::vector<std::uint8_t> &sealed)
                                -> std::optional<std::string> {
            const auto offer = peer.openOffer(sealed);
            if (!offer)
                return std::nullopt;
            return reply(*offer);
        });
    }

    // Members are built in declaration order: signalKey before service, and service before nas,
    // whose constructor reads service.origin().
    std::string signalKey = "sk_live_" + *randomToken();
    FakeSignalService service{signalKey};
    FakeStunServer stun{"127.0.0.2"};
    SelfSignedCertificate certificate;
    FakeDirectNas nas{service.origin(), signalKey, certificate};
    FakeNasPeer peer;
    testing::RecordingLogger log;
    // mutable because timingLine is const yet must keep the entries its result points into.
    mutable std::vector<testing::RecordingLogger::Entry> lines;
};

TEST_F(ConnectFlowTest, ReachesTheNasAndServesItOnLoopback)
{
    const auto started = std::chrono::steady_clock::now();
    auto outcome = connect(config(), environment());
    const auto wall = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ConnectResult>>(outcome))
        << std::get<ConnectError>(outcome).text();
    auto &result = *std::get<std::unique_ptr<ConnectResult>>(outcome);

    EXPECT_EQ(stageNames(result.timing()), allStages);
    std::int64_t sum = 0;
    for (const auto &[stage, millis] : result.timing())
        sum += millis;
    // The stages must not overlap: their durations add up to no more than the measured wall time.
    EXPECT_LE(sum, std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
    EXPECT_FALSE(result.gatherDegraded());
    // The token prefixes every proxy path, as the health request below shows.
    EXPECT_EQ(result.pathToken().size(), 22u);

    PlainHttpClient client(result.loopbackPort());
    const auto health = client.request("GET", "/" + result.pathToken() + "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    const auto handoff = result.handoff(testing::FakeNasRoutes::smallFileId, std::chrono::system_clock::now() + 1h);
    ASSERT_TRUE(handoff);
    // The handoff path takes the place of the token prefix in the file request.
    EXPECT_EQ(client.request("HEAD", *handoff + "/api/v1/files/" + std::string(testing::FakeNasRoutes::smallFileId)
                                          + "/content")
                  ->status,
              200);

    const auto *line = timingLine();
    ASSERT_TRUE(line);
    // Two leading attributes, the session and the result, then one attribute per stage, gather
    // first.
    ASSERT_EQ(line->attrs.size(), 2u + allStages.size());
    EXPECT_EQ(line->attrs[0].key, "session");
    EXPECT_EQ(line->attrs[0].value.size(), 8u);
    EXPECT_EQ(line->attrs[1].value, "ok");
    EXPECT_EQ(line->attrs[2].key, "gather");
    EXPECT_EQ(log.allText().find(signalKey), std::string::npos);
    // A successful connect leaves the signalling session in place.
    EXPECT_TRUE(deletes().empty());

    result.close();
    // The loopback listener is gone right after close. The NAS side is polled for up to 5 s until
    // it sees the close.
    EXPECT_FALSE(PlainHttpClient(result.loopbackPort()).connected());
    const auto servers = nas.servers();
    ASSERT_EQ(servers.size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!servers[0]->closing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(servers[0]->closing());
    EXPECT_EQ(servers[0]->closing()->code, 0u);
}

TEST_F(ConnectFlowTest, GoesOnWithLanCandidatesWhenNoStunServerAnswers)
{
    stun.setSilent(true);
    auto outcome = connect(config(), environment({"192.168.1.20"}));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ConnectResult>>(outcome))
        << std::get<ConnectError>(outcome).text();
    EXPECT_TRUE(std::get<std::unique_ptr<ConnectResult>>(outcome)->gatherDegraded());
    EXPECT_EQ(stun.requestCount(), 3); // three gathering calls

    auto cfg = config();
    cfg.stunServers.clear(); // no STUN at all is no degradation
    outcome = connect(cfg, environment({"10.0.0.5"}));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ConnectResult>>(outcome))
        << std::get<ConnectError>(outcome).text();
    EXPECT_FALSE(std::get<std::unique_ptr<ConnectResult>>(outcome)->gatherDegraded());
    // Still 3: with no STUN servers listed, the second connect sends no STUN request.
    EXPECT_EQ(stun.requestCount(), 3);
}

TEST_F(ConnectFlowTest, NamesTheStageOfEachFailureAndDeletesTheSessionAfterTheOffer)
{
    std::uint16_t silentPort = 0;
    // A bound UDP socket that never replies. An answer names it as the only candidate, so punching
    // waits until the time limit.
    const int silent = testing::bindLoopbackUdp(&silentPort);
    ASSERT_GE(silent, 0);
    const SelfSignedCertificate stranger;

    struct Case {
        const char *name;
        std::function<void(ConnectConfig &)> prepare;
        std::string stage;
        std::string failedAt;
        std::string error;
        std::optional<std::vector<std::string>> timing; // nullopt: no timing at all
        bool deleted;
    };
    // gather, seal, offer, await_answer and open_answer: the stages finished before punch fails.
    const std::vector<std::string> beforePunch(allStages.begin(), allStages.begin() + 5);
    // Cases run in order and share the fakes, so each prepare builds on or undoes the previous
    // case's setting. STUN is silenced in one case and heard again in the next, the offer status
    // goes back to 201 after the 503 case, and the answerer stays set until the last case clears
    // it.
    const std::vector<Case> cases{
        {"bad NAS key", [](ConnectConfig &cfg) { cfg.nasPubB64 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="; },
         "seal", "", "p2p: bad NAS public key", std::nullopt, false},
        {"no reflexive and no LAN candidate",
         [this](ConnectConfig &) { stun.setSilent(true); },
         "gather", "gather", "p2p: no reflexive candidate from stun: 1 server(s) queried", std::vector<std::string>{},
         false},
        {"offer refused",
         [this](ConnectConfig &) {
             stun.setSilent(false);
             service.setOfferStatus(503);
         },
         "signal", "offer", "p2p signal: send offer: status 503", std::vector<std::string>{"gather", "seal"}, false},
        {"no answer within the overall limit",
         [this](ConnectConfig &cfg) {
             service.setOfferStatus(201);
             answerWith(cfg, [](const nlohmann::json &) { return std::string(); });
             cfg.timeout = 1s;
         },
         "signal", "await_answer", "p2p: time limit exceeded",
         std::vector<std::string>{"gather", "seal", "offer"}, true},
        {"answer for another session",
         [this](ConnectConfig &cfg) {
             answerWith(cfg, [](const nlohmann::json &offer) {
                 // A well-formed answer carrying a freshly drawn session id, so only the session
                 // check can reject it.
                 return FakeNasPeer::answerMessage(FakeNasPeer::sealTo(
                     offer.value("app_pub", ""),
                     FakeNasPeer::answerBody(*randomToken(), {}, std::time(nullptr), "nonce-1")));
             });
         },
         "signal", "open_answer", "p2p: answer session id mismatch",
         std::vector<std::string>{"gather", "seal", "offer", "await_answer"}, true},
        {"nobody punches back",
         [&](ConnectConfig &cfg) {
             answerWith(cfg, [&](const nlohmann::json &offer) {
                 return FakeNasPeer::answerMessage(FakeNasPeer::sealTo(
                     offer.value("app_pub", ""),
                     FakeNasPeer::answerBody(offer.value("session_id", ""),
                                             {{"127.0.0.1:" + std::to_string(silentPort), "lan"}},
                                             std::time(nullptr), "nonce-2")));
             });
             cfg.timeout = 1500ms;
         },
         "punch", "punch", "p2p: hole punch timed out", beforePunch, true},
        {"certificate of another key",
         [&](ConnectConfig &cfg) {
             // With the answerer cleared and cfg rebuilt with the NAS's own key, the offer goes to
             // the fake NAS again. The flow then reaches dial, where the pin of another
             // certificate fails.
             service.setAnswerer({});
             cfg.certFingerprint = stranger.pin();
         },
         "dial", "dial", "p2p: certificate pin mismatch",
         std::vector<std::string>{"gather", "seal", "offer", "await_answer", "open_answer", "punch"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps requests from earlier cases, so deletions are counted as a difference.
        const std::size_t deletesBefore = deletes().size();
        // Cleared so that timingLine sees only this case's line.
        log.clear();
        ConnectConfig cfg = config();
        c.prepare(cfg);
        const auto outcome = connect(cfg, environment());
        ASSERT_TRUE(std::holds_alternative<ConnectError>(outcome));
        const ConnectError &error = std::get<ConnectError>(outcome);
        EXPECT_EQ(error.stage, c.stage);
        EXPECT_EQ(error.failedAt, c.failedAt);
        EXPECT_EQ(error.text(), c.error);
        EXPECT_EQ(error.timing.has_value(), c.timing.has_value());
        if (c.timing && error.timing) {
            EXPECT_EQ(stageNames(*error.timing), *c.timing);
        }
        // A session is deleted only after the offer was sent. Cases failing at seal, at gather or
        // at the offer itself expect no deletion.
        EXPECT_EQ(deletes().size() - deletesBefore, c.deleted ? 1u : 0u);
        const auto *line = timingLine();
        if (!c.timing) {
            EXPECT_FALSE(line); // nothing began
        } else {
            ASSERT_TRUE(line);
            EXPECT_EQ(line->attrs[1].value, "fail");
            EXPECT_EQ(line->attrs[2].key, "failed_at");
            EXPECT_EQ(line->attrs[2].value, c.failedAt);
        }
    }
    ::close(silent);
}

} // namespace
} // namespace ksv
