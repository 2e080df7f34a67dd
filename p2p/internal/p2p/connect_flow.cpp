/*
 * Runs the client side of opening a direct session. It seals an offer with fresh keys and
 * candidates to the NAS's public key and sends it over signalling. It then opens the sealed
 * answer, punches through to the NAS, dials HTTP/3 over the same UDP socket and starts a loopback
 * proxy. All stages share one overall TimeLimit, and StageTimer marks each stage for the timing
 * log. A failure becomes a ConnectError that names its stage; after the offer is sent, a failure
 * also deletes the signalling session. On success the loop, socket, client and proxy move into a
 * ConnectResult, which closes them once.
 */
#include "internal/p2p/connect_flow.h"

#include "internal/p2p/base64.h"
#include "internal/p2p/redaction.h"
#include "internal/p2p/sealing.h"
#include "internal/p2p/secure_random.h"
#include "internal/p2p/signal_client.h"

#include <algorithm>

namespace ksv {
namespace {

// Whole seconds since the epoch, truncated, used as the offer's timestamp.
std::int64_t unixSeconds(std::chrono::system_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// For failures before any stage is timed: no failedAt, no millis, not degraded, and the stage is
// reported as "seal".
ConnectError beforeGathering(Error cause)
{
    return ConnectError{"seal", "", std::nullopt, false, std::move(cause)};
}

} // namespace

ConnectResult::ConnectResult(std::unique_ptr<Runtime> loop, std::unique_ptr<UdpSocket> socket,
                             std::shared_ptr<H3Client> client, Loopback::Started loopback, StageTimings timing,
                             bool gatherDegraded)
    : _loop(std::move(loop)), _port(loopback.port), _pathToken(std::move(loopback.pathToken)), _timing(std::move(timing)),
      _gatherDegraded(gatherDegraded), _socket(std::move(socket)), _client(std::move(client)),
      _loopback(std::move(loopback.loopback))
{
}

ConnectResult::~ConnectResult()
{
    close();
}

Result<std::string> ConnectResult::handoff(std::string_view fileId,
                                           std::optional<std::chrono::system_clock::time_point> expiry)
{
    return _loopback->handoff(fileId, expiry);
}

void ConnectResult::close()
{
    // exchange lets only the first caller, from any thread, run the teardown; the destructor's
    // call after an explicit close does nothing.
    if (_closed.exchange(true))
        return;
    // Closes in the reverse order of construction: proxy first, then the QUIC client, then the
    // socket both ride on.
    _loopback->close();
    _client->close();
    _socket->close();
}

std::string ConnectError::text() const
{
    // The cause text passes through redactSignalURL before it is shown.
    return redactSignalURL(cause.text());
}

ConnectOutcome connect(const ConnectConfig &config, const ConnectEnvironment &environment)
{
    Clock &clock = environment.clock ? *environment.clock : systemClock();
    Runtime &runtime = environment.runtime ? *environment.runtime : Runtime::shared();
    Logger &logger = config.logger ? *config.logger : defaultLogger();
    const WallClock wallClock =
        environment.wallClock ? environment.wallClock : WallClock([] { return std::chrono::system_clock::now(); });
    // A timeout below one nanosecond (zero or negative) selects defaultConnectTimeout.
    const std::chrono::nanoseconds overall =
        config.timeout < std::chrono::nanoseconds(1) ? defaultConnectTimeout : config.timeout;
    const TimeLimit limit = TimeLimit::after(overall, clock);

    const auto nasKey = decodeBase64(config.nasPubB64);
    // The key must be strict base64 that decodes to exactly 32 bytes, the count copied into
    // nasPublicKey below.
    if (!nasKey || nasKey->size() != 32)
        return beforeGathering(Error(ErrorKind::other, "p2p: bad NAS public key"));
    BoxPublicKey nasPublicKey{};
    std::copy(nasKey->begin(), nasKey->end(), nasPublicKey.begin());
    const auto keys = newKeyPair();
    if (!keys)
        return beforeGathering(keys.error());
    // sid names the session on the signalling service and in the timing log; nonce goes into the
    // offer beside it.
    const auto sid = randomToken();
    if (!sid)
        return beforeGathering(sid.error());
    const auto nonce = randomToken();
    if (!nonce)
        return beforeGathering(nonce.error());
    // One thread carries the session's socket, QUIC connection and proxy, so
    // that no packet or body piece waits for a hand-over between threads.
    auto loop = std::make_unique<Runtime>(1);
    // The socket is opened on the session's own runtime; punching, dialing and the proxy all reuse
    // it.
    auto socket = UdpSocket::openWildcard(*loop);
    if (!socket)
        return beforeGathering(socket.error());

    StageTimer timer(clock);
    bool degraded = false;
    // Failures up to the offer: the NAS never heard of the session.
    const auto earlyFailure = [&](std::string stage, std::string failedAt, Error cause) -> ConnectOutcome {
        (*socket)->close();
        timer.logTiming(logger, *sid, "fail", failedAt);
        return ConnectError{std::move(stage), std::move(failedAt), timer.millis(), degraded, std::move(cause)};
    };

    const GatherOptions gatherOptions{environment.lanAddresses, environment.stunWindow};
    GatherResult gathered = gatherCandidates(limit, **socket, config.stunServers, gatherOptions);
    // Retries only while the error is noReflexive, up to gatherRetries extra rounds, each redoing
    // LAN enumeration under the same overall limit.
    for (int retry = 0; retry < gatherRetries && gathered.error && gathered.error->is(ErrorKind::noReflexive); ++retry)
        gathered = gatherCandidates(limit, **socket, config.stunServers, gatherOptions);
    if (gathered.error) {
        // Once the limit has run out, the timeout is reported instead of the gather error.
        if (limit.expired())
            return earlyFailure("gather", "gather", TimeLimit::expiredError());
        // Goes on without a reflexive address only when STUN alone failed and at least one LAN
        // candidate exists; e.g. no private address plus no STUN answer fails here.
        if (!gathered.error->is(ErrorKind::noReflexive) || !candidatesHaveKind(gathered.candidates, candidateKindLan))
            return earlyFailure("gather", "gather", *gathered.error);
        degraded = true; // only LAN candidates go out
    }
    timer.mark("gather");

    // Carries the tokens, this side's public key in base64, the sid, the candidates, the
    // wall-clock time and the nonce.
    const OfferBody offer{config.jwt,   config.refreshToken, config.firebaseIdToken,       encodeBase64(keys->publicKey),
                          *sid,         gathered.candidates, unixSeconds(wallClock()), *nonce};
    const auto sealedOffer = sealOffer(nasPublicKey, offer);
    if (!sealedOffer)
        return earlyFailure("seal", "seal", sealedOffer.error());
    timer.mark("seal");

    SignalClient signal(config.signalURL, config.signalKey);
    signal.setLogger(logger);
    signal.setRuntime(runtime);
    signal.setWallClock(wallClock);
    // A failure here is still treated as early: no session deletion is attempted.
    if (const auto sent = signal.sendOffer(limit, *sid, *sealedOffer); !sent)
        return earlyFailure("signal", "offer", sent.error());
    timer.mark("offer");

    // Failures after the offer: the signalling session is deleted, best effort,
    // under a limit of its own.
    const auto lateFailure = [&](std::string stage, std::string failedAt, Error cause) -> ConnectOutcome {
        (*socket)->close();
        // Cleanup runs under its own signalCleanupWait limit, because the overall one may already
        // be spent; its result is ignored.
        signal.deleteSession(TimeLimit::after(signalCleanupWait, clock), *sid);
        timer.logTiming(logger, *sid, "fail", failedAt);
        return ConnectError{std::move(stage), std::move(failedAt), timer.millis(), degraded, std::move(cause)};
    };

    // From here each wait uses the overall limit narrowed by a stage constant.
    const auto sealedAnswer = signal.awaitAnswer(limit.within(answerWait), *sid);
    if (!sealedAnswer)
        return lateFailure("signal", "await_answer", sealedAnswer.error());
    timer.mark("await_answer");

    // Opened with this side's fresh key pair and checked against the current wall-clock time.
    const auto answer = openAnswer(keys->publicKey, keys->privateKey, *sealedAnswer, wallClock());
    if (!answer)
        return lateFailure("signal", "open_answer", answer.error());
    // The answer must name this sid, so an answer sealed for another session is rejected.
    if (const auto same = checkAnswerSession(*answer, *sid); !same)
        return lateFailure("signal", "open_answer", same.error());
    timer.mark("open_answer");

    // punch yields the NAS candidate address that answered, which the dial below targets.
    const auto nasAddress =
        punch(limit.within(punchTimeout), **socket, *sid, answer->candidates, logger, environment.punch);
    if (!nasAddress)
        return lateFailure("punch", "punch", nasAddress.error());
    timer.mark("punch");

    // The dial reuses the punched socket, so QUIC travels through the path punch just opened; the
    // server's key is checked against config.certFingerprint.
    auto client = H3Client::dial(limit.within(dialWait), **socket, *nasAddress, config.certFingerprint,
                                 environment.timings);
    if (!client)
        return lateFailure("dial", "dial", client.error());
    timer.mark("dial");

    auto served = Loopback::serve(*client, wallClock, logger);
    // Closes the client, then the socket, and logs the failure at "loopback".
    if (!served) {
        (*client)->close();
        (*socket)->close();
        timer.logTiming(logger, *sid, "fail", "loopback");
        return ConnectError{"proxy", "loopback", timer.millis(), degraded, served.error()};
    }
    timer.mark("loopback");
    timer.logTiming(logger, *sid, "ok", "");
    // Ownership of the loop, socket, client and proxy moves into the result; degraded tells the
    // caller that only LAN candidates were offered.
    return std::make_unique<ConnectResult>(std::move(loop), std::move(*socket), std::move(*client), std::move(*served), timer.millis(),
                                           degraded);
}

} // namespace ksv
