/*
 * Tests the sealing layer: random tokens, strict Base64, offers sealed to a NAS public key,
 * answers opened with the device's key pair, and the JSON depth cap that guards both. A
 * FakeNasPeer plays the NAS: it opens offers with its own key and seals answer bodies to a
 * device's public key. Answers are opened against a fixed clock of 1,800,000,000 s, so their
 * sent_at must lie within 60 s on either side. Every refusal is reported either as a replay or as
 * a malformed envelope.
 */
#include "internal/p2p/base64.h"
#include "internal/p2p/json_parse.h"
#include "internal/p2p/sealing.h"
#include "internal/p2p/secure_random.h"
#include "internal/p2p/signal_bodies.h"

#include "p2p/fake_nas_peer.h"

#include <gtest/gtest.h>

#include <set>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::FakeNasPeer;

// now and nowSeconds must name the same instant, since offers are stamped with one and answers are
// checked against the other.
const std::chrono::system_clock::time_point now{std::chrono::seconds(1'800'000'000)};
const std::int64_t nowSeconds = 1'800'000'000;

// Each Device gets its own key pair, and it opens answers against the fixed `now`.
struct Device {
    KeyPair keys = *newKeyPair();
    std::string pub() const { return encodeBase64(keys.publicKey); }
    Result<AnswerBody> open(const std::vector<std::uint8_t> &sealed) const
    {
        return openAnswer(keys.publicKey, keys.privateKey, sealed, now);
    }
};

TEST(RandomTokenTest, SixteenRandomBytesInUrlSafeBase64WithoutPadding)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto token = randomToken();
        ASSERT_TRUE(token);
        // Sixteen bytes are 128 bits; at 6 bits per character that is 21.33, rounded up to 22
        // characters with no padding.
        ASSERT_EQ(token->size(), 22u);
        EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(*token);
    }
    // Two hundred draws must give two hundred distinct tokens; any repeat fails.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Base64Test, StandardDecodingIsStrict)
{
    EXPECT_EQ(decodeBase64("a3N2"), (std::vector<std::uint8_t>{'k', 's', 'v'}));
    EXPECT_EQ(decodeBase64("a3Y="), (std::vector<std::uint8_t>{'k', 'v'}));
    // An empty input decodes to an empty vector, which is a success, unlike the failures below.
    EXPECT_EQ(decodeBase64(""), std::vector<std::uint8_t>{});
    EXPECT_FALSE(decodeBase64("a3Y"));   // padding missing
    EXPECT_FALSE(decodeBase64("a3-_"));  // URL-safe alphabet
    EXPECT_FALSE(decodeBase64("a3N2 ")); // trailing junk
    // The bytes 0xFB 0xFF show where the alphabets differ: standard Base64 gives + and / and pads
    // with =, while URL-safe gives - and _ and drops the padding.
    EXPECT_EQ(encodeBase64(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(encodeBase64UrlNoPadding(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
}

TEST(SealingTest, OfferOpensAtTheNasWithItsDocumentedKeys)
{
    FakeNasPeer nas;
    Device device;
    OfferBody offer;
    offer.jwt = "access";
    offer.appPub = device.pub();
    offer.sessionId = "sid-0123456789abcdefgh";
    offer.candidates = {{"192.168.1.20:5000", "lan"}, {"203.0.113.9:6000", "stun"}};
    offer.sentAt = nowSeconds;
    offer.nonce = "nonce-1";
    const auto sealed = sealOffer(nas.publicKey(), offer);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->size(), encodeOfferBody(offer).size() + 48); // ephemeral key + tag

    const auto opened = nas.openOffer(*sealed);
    ASSERT_TRUE(opened);
    // The opened document lists its keys alphabetically, unlike the order encodeOfferBody writes,
    // which is checked next.
    EXPECT_EQ(opened->dump(), R"({"app_pub":")" + device.pub()
                                  + R"(","candidates":[{"addr":"192.168.1.20:5000","kind":"lan"},)"
                                    R"({"addr":"203.0.113.9:6000","kind":"stun"}],"jwt":"access","nonce":"nonce-1",)"
                                    R"("sent_at":1800000000,"session_id":"sid-0123456789abcdefgh"})");

    // Optional members are left out when empty, present when given, in order.
    offer.candidates.clear();
    EXPECT_EQ(encodeOfferBody(offer), R"({"jwt":"access","app_pub":")" + device.pub()
                                          + R"(","session_id":"sid-0123456789abcdefgh","sent_at":1800000000,"nonce":"nonce-1"})");
    offer.refreshToken = "refresh";
    offer.firebaseIdToken = "firebase";
    // rfind at position 0 returns 0 only when the encoding starts with this prefix, so both tokens
    // must follow jwt directly.
    EXPECT_EQ(encodeOfferBody(offer).rfind(R"({"jwt":"access","refresh_token":"refresh","firebase_id_token":"firebase",)", 0),
              0u);

    // Another NAS cannot read it.
    EXPECT_FALSE(FakeNasPeer().openOffer(*sealed));
}

// `depth` arrays nested in one another.
std::string nestedArrays(int depth)
{
    // nestedArrays(3) gives "[[[]]]": depth opening brackets followed by depth closing ones.
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// A document 100,000 levels deep (200 KB) used to be accepted, to overflow
// the stack once copied or written; beyond the cap it is malformed JSON.
TEST(JsonParseTest, RefusesDocumentsNestedDeeperThanTheCap)
{
    // Exactly maxJsonDepth levels parse, and one more fails.
    EXPECT_TRUE(parseJson(nestedArrays(maxJsonDepth)));
    EXPECT_FALSE(parseJson(nestedArrays(maxJsonDepth + 1)));
    EXPECT_FALSE(parseJson(nestedArrays(100'000)));
    // The thousand braces lie inside a string, and the escaped quote keeps that string open past
    // "[", so none of them count toward depth. The object takes one level, which leaves
    // maxJsonDepth - 1 for the arrays; the next line goes one level over.
    EXPECT_TRUE(parseJson(R"({"s":")" + std::string(1000, '{') + R"(\"[","t":)" + nestedArrays(maxJsonDepth - 1) + "}"));
    EXPECT_FALSE(parseJson(R"({"s":")" + std::string(1000, '{') + R"(\"[","t":)" + nestedArrays(maxJsonDepth) + "}"));
    EXPECT_FALSE(parseJson("{oops"));
    // "null" parses to a present value that holds null, which is distinct from a parse failure.
    EXPECT_EQ(*parseJson("null"), nullptr);
}

// The signalling service's message: one nested too deeply is no answer.
TEST(JsonParseTest, AnAnswerMessageNestedTooDeeplyIsNoAnswer)
{
    const std::string message = R"({"type":"answer","answer":"AAAA","x":)";
    // The message object takes one level, so maxJsonDepth - 1 arrays beneath it reach the cap
    // exactly.
    EXPECT_TRUE(sealedAnswerFromMessage(message + nestedArrays(maxJsonDepth - 1) + "}"));
    EXPECT_FALSE(sealedAnswerFromMessage(message + nestedArrays(100'000) + "}"));
}

// A case with no refusal must open. When sealedToDevice is false, the body is sealed to another
// device's key.
struct AnswerCase {
    const char *name;
    std::string body;
    bool sealedToDevice = true;
    std::optional<ErrorKind> refusal;
};

TEST(SealingTest, AnswersSealedByTheNasOpenOrAreRefused)
{
    Device device;
    // Each body carries one LAN candidate; only sent_at, the session id and the nonce vary.
    const auto body = [](std::int64_t sentAt, const std::string &sid = "sid-1", const std::string &nonce = "n-1") {
        return FakeNasPeer::answerBody(sid, {{"127.0.0.1:7000", "lan"}}, sentAt, nonce);
    };
    // The 60 s window is inclusive at both ends. INT64_MIN and INT64_MAX check that computing the
    // age does not wrap into the window.
    const std::vector<AnswerCase> cases{
        {"fresh", body(nowSeconds)},
        {"exactly 60 s old", body(nowSeconds - 60)},
        {"exactly 60 s ahead", body(nowSeconds + 60)},
        {"stale: 61 s old", body(nowSeconds - 61), true, ErrorKind::replay},
        {"future: 61 s ahead", body(nowSeconds + 61), true, ErrorKind::replay},
        {"replayed a day later", body(nowSeconds - 86400), true, ErrorKind::replay},
        {"far past without overflow", body(INT64_MIN), true, ErrorKind::replay},
        {"far future without overflow", body(INT64_MAX), true, ErrorKind::replay},
        {"no sent_at", R"({"session_id":"sid-1","nonce":"n-1"})", true, ErrorKind::replay},
        {"empty nonce", body(nowSeconds, "sid-1", ""), true, ErrorKind::malformed},
        {"empty session id", body(nowSeconds, ""), true, ErrorKind::malformed},
        {"sealed to another key", body(nowSeconds), false, ErrorKind::malformed},
        {"not JSON", "answer", true, ErrorKind::malformed},
        {"JSON array", "[1,2]", true, ErrorKind::malformed},
        {"sent_at as text", R"({"session_id":"s","nonce":"n","sent_at":"1800000000"})", true, ErrorKind::malformed},
        {"sent_at fractional", R"({"session_id":"s","nonce":"n","sent_at":1800000000.5})", true, ErrorKind::malformed},
        {"sent_at beyond 64 bits", R"({"session_id":"s","nonce":"n","sent_at":18446744073709551615})", true,
         ErrorKind::malformed},
        {"candidates not an array", R"({"session_id":"s","nonce":"n","sent_at":1800000000,"candidates":{}})", true,
         ErrorKind::malformed},
        {"candidate addr a number",
         R"({"session_id":"s","nonce":"n","sent_at":1800000000,"candidates":[{"addr":1,"kind":"lan"}]})", true,
         ErrorKind::malformed},
        {"unknown and null keys",
         R"({"session_id":"s","nonce":"n","sent_at":1800000000,"extra":{"x":1},"candidates":null})"},
        {"nested at the cap",
         R"({"session_id":"s","nonce":"n","sent_at":1800000000,"extra":)" + nestedArrays(maxJsonDepth - 1) + "}"},
        {"nested 100,000 levels deep",
         R"({"session_id":"s","nonce":"n","sent_at":1800000000,"extra":)" + nestedArrays(100'000) + "}", true,
         ErrorKind::malformed},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Device() makes a throwaway key pair, so this device's key cannot open the box.
        const auto sealed = FakeNasPeer::sealTo(c.sealedToDevice ? device.pub() : Device().pub(), c.body);
        const auto opened = device.open(sealed);
        if (!c.refusal) {
            ASSERT_TRUE(opened) << opened.error().text();
            continue;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), *c.refusal);
        // Only these two texts are ever produced, so callers can tell a replay from a malformed
        // envelope and nothing finer.
        EXPECT_EQ(opened.error().text(), *c.refusal == ErrorKind::replay ? "p2p: sent_at outside replay window"
                                                                          : "p2p: malformed sealed envelope");
    }
}

TEST(SealingTest, OpenedAnswerCarriesTheNasCandidatesAndItsSessionIsChecked)
{
    Device device;
    const auto sealed =
        FakeNasPeer::sealTo(device.pub(), FakeNasPeer::answerBody("sid-A", {{"127.0.0.1:7000", "lan"},
                                                                            {"[2001:db8::1]:7000", "stun"}},
                                                                  nowSeconds, "n"));
    const auto answer = device.open(sealed);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sessionId, "sid-A");
    EXPECT_EQ(answer->nonce, "n");
    EXPECT_EQ(answer->candidates,
              (std::vector<Candidate>{{"127.0.0.1:7000", "lan"}, {"[2001:db8::1]:7000", "stun"}}));
    // checkAnswerSession compares the opened session id with the one the device expects.
    EXPECT_TRUE(checkAnswerSession(*answer, "sid-A"));
    const auto mismatch = checkAnswerSession(*answer, "sid-B");
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().text(), "p2p: answer session id mismatch");
}

TEST(SealingTest, ShortOrGarbledBoxesAreMalformed)
{
    Device device;
    auto sealed = FakeNasPeer::sealTo(device.pub(), FakeNasPeer::answerBody("s", {}, nowSeconds, "n"));
    // Cuts of 0, 47 and 48 bytes are all at or below the 48-byte overhead, so none of them can
    // hold an answer body.
    for (std::size_t cut : {std::size_t(0), std::size_t(47), std::size_t(48)})
        EXPECT_EQ(device.open(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + cut)).error().kind(),
                  ErrorKind::malformed);
    // Flipping one bit past the overhead must fail authentication, and that failure also reads as
    // malformed.
    sealed[60] ^= 0x01;
    EXPECT_EQ(device.open(sealed).error().kind(), ErrorKind::malformed);
}

} // namespace
} // namespace ksv
