/*
 * Seals offers to the NAS's public key and opens answers sealed to the device's key, using
 * libsodium sealed boxes. Every entry point first makes sure the library has initialised.
 * openAnswer decrypts the answer, decodes its JSON body, and checks for a session id and nonce and
 * for a send time within the replay window. It leaves the session match to checkAnswerSession.
 */
#include "internal/p2p/sealing.h"

#include "internal/p2p/secure_random.h"

#include <sodium.h>

#include <string>

namespace ksv {
namespace {

bool sodiumReady()
{
    // sodium_init runs once, with thread-safe static initialisation. Only a negative result,
    // meaning failure, is treated as unavailable.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Error sodiumUnavailable()
{
    return Error(ErrorKind::other, "p2p: crypto library unavailable");
}

Result<std::string> open(const KeyPair &keys, std::span<const std::uint8_t> sealed)
{
    if (!sodiumReady())
        return sodiumUnavailable();
    // Anything shorter than the seal overhead cannot hold even an empty message.
    if (sealed.size() < crypto_box_SEALBYTES)
        return errMalformed();
    // The plaintext is the sealed size minus the overhead. For example, a sealed buffer of
    // overhead + 5 bytes gives 5 bytes.
    std::string plaintext(sealed.size() - crypto_box_SEALBYTES, '\0');
    // A wrong key and a tampered box both fail here, and both are reported as malformed.
    if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(plaintext.data()), sealed.data(), sealed.size(),
                             keys.publicKey.data(), keys.privateKey.data())
        != 0)
        return errMalformed();
    return plaintext;
}

Result<void> checkBody(const AnswerBody &body, std::chrono::system_clock::time_point now)
{
    if (body.sessionId.empty() || body.nonce.empty())
        return errMalformed();
    using std::chrono::seconds;
    // The current time is taken in whole seconds since the epoch, rounded down.
    const auto nowSeconds = std::chrono::floor<seconds>(now).time_since_epoch().count();
    // Far-off values are refused before the exact comparison can overflow.
    const std::int64_t slack = replayWindow.count() + 1;
    // sentAt can be any int64 from the JSON, and converting it to a time_point could overflow.
    // Values are first bounded with a 61 s slack. For example, with nowSeconds 1000, anything
    // outside [939, 1061] is refused.
    if (body.sentAt < nowSeconds - slack || body.sentAt > nowSeconds + slack)
        return errReplay();
    const auto age = now - std::chrono::system_clock::time_point(seconds(body.sentAt));
    // The exact check keeps the sub-second part of now and allows an age of at most 60 s either
    // way.
    if (age < -replayWindow || age > replayWindow)
        return errReplay();
    return {};
}

} // namespace

Result<KeyPair> newKeyPair()
{
    if (!sodiumReady())
        return sodiumUnavailable();
    // The key pair is derived from a seed filled with secure random bytes. The seed is wiped once
    // the keys exist.
    std::array<std::uint8_t, crypto_box_SEEDBYTES> seed{};
    if (!fillSecureRandom(seed))
        return Error(ErrorKind::other, "p2p: secure random source unavailable");
    KeyPair keys{};
    crypto_box_seed_keypair(keys.publicKey.data(), keys.privateKey.data(), seed.data());
    sodium_memzero(seed.data(), seed.size());
    return keys;
}

Result<std::vector<std::uint8_t>> seal(const BoxPublicKey &recipient, std::string_view plaintext)
{
    if (!sodiumReady())
        return sodiumUnavailable();
    // Sealed output is always the plaintext size plus the fixed overhead.
    std::vector<std::uint8_t> sealed(plaintext.size() + crypto_box_SEALBYTES);
    if (crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char *>(plaintext.data()), plaintext.size(),
                        recipient.data())
        != 0)
        return Error(ErrorKind::other, "p2p: seal failed");
    return sealed;
}

Result<std::vector<std::uint8_t>> sealOffer(const BoxPublicKey &nasPublicKey, const OfferBody &body)
{
    return seal(nasPublicKey, encodeOfferBody(body));
}

Result<AnswerBody> openAnswer(const BoxPublicKey &devicePublicKey, const BoxSecretKey &devicePrivateKey,
                              std::span<const std::uint8_t> sealedAnswer, std::chrono::system_clock::time_point now)
{
    // The device's two keys are copied into a KeyPair, as open expects.
    auto plaintext = open(KeyPair{devicePublicKey, devicePrivateKey}, sealedAnswer);
    if (!plaintext)
        return plaintext.error();
    auto body = decodeAnswerBody(*plaintext);
    if (!body)
        return body.error();
    if (auto checked = checkBody(*body, now); !checked)
        return checked.error();
    return body;
}

Result<void> checkAnswerSession(const AnswerBody &answer, std::string_view sessionId)
{
    // An exact comparison: an answer with any other session id is errSessionMismatch.
    if (answer.sessionId != sessionId)
        return errSessionMismatch();
    return {};
}

} // namespace ksv
