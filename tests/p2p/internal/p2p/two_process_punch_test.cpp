/*
 * Runs a whole offer, answer and hole punch between this process, acting as the device, and a
 * child program acting as the NAS, with a fake signalling service and a loopback STUN server. The
 * child prints its public key. The test gathers a reflexive candidate, seals an offer to that key
 * and sends it through SignalClient, then waits for the sealed answer and opens it. It punches to
 * the NAS candidate from the same socket it gathered on. Finally the recorded log is searched so
 * the session ID shows up only shortened and the signalling key not at all.
 */
#include "internal/p2p/base64.h"
#include "internal/p2p/candidate_gathering.h"
#include "internal/p2p/hole_punch.h"
#include "internal/p2p/sealing.h"
#include "internal/p2p/secure_random.h"
#include "internal/p2p/signal_client.h"

#include "p2p/child_process.h"
#include "p2p/fake_signal_service.h"
#include "p2p/fake_stun_server.h"
#include "p2p/recording_logger.h"
#include "support/beside_test_program.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;

// Wall-clock seconds since the epoch, for the offer's timestamp field.
std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The device's side here, the NAS in a process of its own: they meet through
// the fake signalling service and punch through to each other on loopback.
TEST(TwoProcessPunchTest, DeviceAndNasPunchThroughAndTheLogKeepsTheirSecrets)
{
    // A random suffix makes the key unique to this run, so finding it, or its random tail, in the
    // log can only mean it was written there.
    const std::string signalKey = "sk_live_" + *randomToken();
    testing::RecordingLogger log;
    testing::FakeSignalService service(signalKey);
    testing::FakeStunServer stun("127.0.0.2");
    // Status 403 refuses the first answer stream; awaitAnswer still has to succeed after it within
    // its 15 s limit.
    service.scriptStream({403}); // the first answer stream is refused, so failures get logged too

    testing::ChildProcess nasProcess(kestrova::testing::besideTestProgram(KSV_FAKE_NAS_PEER_PROGRAM), {service.origin(), signalKey, "15000"});
    ASSERT_TRUE(nasProcess.started());
    const auto keyLine = nasProcess.readLine(10s);
    // The first line must start with "public_key "; those 11 characters are cut off and the rest
    // must decode to 32 bytes.
    ASSERT_TRUE(keyLine && keyLine->rfind("public_key ", 0) == 0);
    const auto nasKey = decodeBase64(keyLine->substr(11));
    ASSERT_TRUE(nasKey && nasKey->size() == 32);
    BoxPublicKey nasPublicKey{};
    std::copy(nasKey->begin(), nasKey->end(), nasPublicKey.begin());

    // Candidates: no LAN address, the reflexive one from the loopback STUN server.
    auto socket = UdpSocket::openWildcard();
    ASSERT_TRUE(socket);
    // An empty LAN lister leaves the reflexive candidate as the only one.
    const auto gathered = gatherCandidates(TimeLimit::after(5s), **socket, {stun.address()},
                                           GatherOptions{[] { return std::vector<std::string>{}; }});
    ASSERT_FALSE(gathered.error);
    ASSERT_EQ(gathered.candidates.size(), 1u);

    const auto keys = newKeyPair();
    const auto sid = randomToken();
    const auto nonce = randomToken();
    ASSERT_TRUE(keys && sid && nonce);
    OfferBody offer{"access-token", "", "", encodeBase64(keys->publicKey), *sid, gathered.candidates, unixNow(), *nonce};
    const auto sealedOffer = sealOffer(nasPublicKey, offer);
    ASSERT_TRUE(sealedOffer);

    SignalClient signal(service.origin(), signalKey);
    signal.setLogger(log);
    ASSERT_TRUE(signal.sendOffer(TimeLimit::after(5s), *sid, *sealedOffer));
    const auto sealedAnswer = signal.awaitAnswer(TimeLimit::after(15s), *sid);
    ASSERT_TRUE(sealedAnswer) << sealedAnswer.error().text();
    const auto answer = openAnswer(keys->publicKey, keys->privateKey, *sealedAnswer, std::chrono::system_clock::now());
    ASSERT_TRUE(answer) << answer.error().text();
    // The answer must name the same session as the offer.
    ASSERT_TRUE(checkAnswerSession(*answer, *sid));
    ASSERT_EQ(answer->candidates.size(), 1u);

    // punch uses the socket whose mapping went into the offer, so the NAS punches toward that
    // port.
    const auto nasAddress = punch(TimeLimit::after(10s), **socket, *sid, answer->candidates, log);
    ASSERT_TRUE(nasAddress) << nasAddress.error().text();
    EXPECT_EQ(nasAddress->address().to_string() + ":" + std::to_string(nasAddress->port()),
              answer->candidates[0].addr);

    const auto punchedLine = nasProcess.readLine(10s);
    ASSERT_TRUE(punchedLine);
    // The child prints the device's loopback address and port as it saw them, then the ack count.
    EXPECT_EQ(*punchedLine, "punched 127.0.0.1:" + std::to_string((*socket)->localPort()) + " acks 3");
    EXPECT_EQ(nasProcess.wait(5s), 0);

    ASSERT_TRUE(signal.deleteSession(TimeLimit::after(5s), *sid));
    // After the session is deleted, status 500 makes sendOffer fail, so a failure also goes into
    // the log.
    service.setOfferStatus(500);
    EXPECT_FALSE(signal.sendOffer(TimeLimit::after(5s), *sid, *sealedOffer));

    // The log mentions the session by its first 8 characters only, never the key.
    const std::string text = log.allText();
    EXPECT_NE(text.find("session=" + sid->substr(0, 8)), std::string::npos) << text;
    EXPECT_EQ(text.find(*sid), std::string::npos) << text;
    EXPECT_EQ(text.find(signalKey), std::string::npos) << text;
    // substr(8) is the random part after the fixed prefix.
    EXPECT_EQ(text.find(signalKey.substr(8)), std::string::npos) << text;
}

} // namespace
} // namespace ksv
