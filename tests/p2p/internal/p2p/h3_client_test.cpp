/*
 * Checks the pinned QUIC client against a fake NAS peer that DialedNas serves. The fingerprint the
 * library computes must equal the one the fake certificate reports, and a PinVerifier judges only
 * the leaf certificate. A dial succeeds only for the exact pin string, and an unanswered handshake
 * ends at its TimeLimit. A connected client offers the default idle timeout and closes with
 * application error 0.
 */
#include "internal/p2p/certificate_pin.h"
#include "internal/p2p/h3_client.h"

#include "p2p/dialed_nas.h"
#include "p2p/fake_nas_peer.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::DialedNas;
using testing::SelfSignedCertificate;

// Base64 with "+" or "/" differs from its URL-safe form.
std::unique_ptr<SelfSignedCertificate> certificateWithUrlUnsafePin()
{
    // Keys are random, so certificates are drawn until one pin has a '+' or '/' after the
    // seven-character prefix. Starting at 7 skips the prefix's own '/', which every pin contains.
    for (;;) {
        auto certificate = std::make_unique<SelfSignedCertificate>();
        if (certificate->pin().find_first_of("+/", 7) != std::string::npos)
            return certificate;
    }
}

std::string urlSafe(std::string pin)
{
    for (char &c : pin)
        c = c == '+' ? '-' : c == '/' && &c != &pin[6] ? '_' : c;
    return pin;
}

TEST(H3ClientTest, TheLibraryPinOfACertificateIsTheSha256OfItsKey)
{
    const SelfSignedCertificate certificate;
    const auto pin = spkiFingerprintRaw(certificate.der());
    ASSERT_TRUE(pin) << pin.error().text();
    EXPECT_EQ(*pin, certificate.pin()); // OpenSSL in the library, GnuTLS in the fake
    // 51 is the 7-character prefix plus 44 base64 characters, the padded encoding of a 32-byte
    // SHA-256 digest.
    EXPECT_EQ(pin->size(), 51u);

    const std::vector<std::uint8_t> garbage{0x30, 0x03, 0x02, 0x01};
    const auto broken = spkiFingerprintRaw(garbage);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().text().starts_with("parse certificate: ")) << broken.error().text();

    const PinVerifier verify = pinVerifier(*pin);
    // An empty chain fails before any parsing, with its own message.
    EXPECT_EQ(verify({}).error().text(), "p2p: pin verification failed: peer presented no certificate");
    EXPECT_TRUE(verify({garbage}).error().text().starts_with("p2p: pin verification failed: parse certificate: "));
    const auto der = certificate.der();
    EXPECT_TRUE(verify({der, garbage})); // only the leaf counts
}

TEST(H3ClientTest, AcceptsExactlyThePeerWhoseKeyHasThePin)
{
    const auto pinned = certificateWithUrlUnsafePin();
    SelfSignedCertificate::Options expired;
    // Both bounds lie in the past, yet the case below is accepted, so validity dates play no part,
    // only the key's pin.
    expired.notBefore = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    expired.notAfter = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
    const SelfSignedCertificate expiredCertificate(expired);
    const SelfSignedCertificate otherKeySameFields; // default options: every field as `pinned`

    struct Case {
        const char *name;
        const SelfSignedCertificate &served;
        std::string pin;
        const char *error; // nullptr: accepted
    };
    // Every refused case ends in the same pin error, whether the key differs or the pin text is
    // only re-encoded, truncated or empty. The pin is compared as an exact string.
    const Case cases[] = {
        {"pinned key", *pinned, pinned->pin(), nullptr},
        {"self-signed and expired, pinned key", expiredCertificate, expiredCertificate.pin(), nullptr},
        {"another key, same fields", otherKeySameFields, pinned->pin(), "p2p: certificate pin mismatch"},
        {"pin in URL-safe base64", *pinned, urlSafe(pinned->pin()), "p2p: certificate pin mismatch"},
        {"pin without its prefix", *pinned, pinned->pin().substr(7), "p2p: certificate pin mismatch"},
        {"empty pin", *pinned, "", "p2p: certificate pin mismatch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialedNas nas(c.served, c.pin);
        if (!c.error) {
            EXPECT_TRUE(nas.client()) << nas.client().error().text();
        } else {
            ASSERT_FALSE(nas.client());
            EXPECT_EQ(nas.client().error().text(), c.error);
            EXPECT_TRUE(nas.client().error().is(ErrorKind::pin));
        }
    }
}

TEST(H3ClientTest, AHandshakeWithoutAnswerEndsWithTheLimit)
{
    std::uint16_t port = 0;
    const int silent = testing::bindLoopbackUdp(&port);
    ASSERT_GE(silent, 0);
    auto socket = UdpSocket::openWildcard();
    ASSERT_TRUE(socket);
    const auto started = std::chrono::steady_clock::now();
    // No certificate ever arrives, so the pin is never checked and the failure must be of the
    // timeLimit kind.
    const auto client = H3Client::dial(TimeLimit::after(300ms), **socket,
                                       {boost::asio::ip::make_address("127.0.0.1"), port}, "sha256/x");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().is(ErrorKind::timeLimit)) << client.error().text();
    // The lower bound shows the full limit is waited out, and the upper bound catches a dial that
    // ignores it.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
    ::close(silent);
}

TEST(H3ClientTest, OffersSixtySecondsOfIdleAndClosesWithApplicationErrorZero)
{
    const SelfSignedCertificate certificate;
    DialedNas nas(certificate, certificate.pin());
    ASSERT_TRUE(nas.client()) << nas.client().error().text();
    // One 5 s deadline covers both polls below, since the server records the offered timeout and
    // the close asynchronously.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!nas.server().clientIdleTimeout() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(nas.server().clientIdleTimeout(), std::chrono::nanoseconds(defaultMaxIdleTimeout));

    nas.closeClient();
    while (!nas.server().closing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const auto closing = nas.server().closing();
    ASSERT_TRUE(closing);
    // application with code 0 marks an application-level close rather than a transport error.
    EXPECT_TRUE(closing->application);
    EXPECT_EQ(closing->code, 0u);
}

} // namespace
} // namespace ksv
