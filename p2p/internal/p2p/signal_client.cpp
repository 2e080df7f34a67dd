/*
 * Carries out the device's three signalling steps against the service at the base URL: posting the
 * sealed offer, deleting the session, and waiting for the sealed answer over a WebSocket. The two
 * HTTP steps go through call, which parses the base URL into an origin, opens a fresh
 * SignalTransport and turns statuses of 300 and up into errors. awaitAnswer builds one transport
 * and lets a ReconnectLoop repeat its answer-stream reads, filling a local buffer when an answer
 * arrives. Each path is the escaped signal key segment followed by the operation's path, and
 * failures pass through redactErr before they are logged or returned.
 */
#include "internal/p2p/signal_client.h"

#include "internal/p2p/reconnect_loop.h"
#include "internal/p2p/redaction.h"
#include "internal/p2p/signal_bodies.h"
#include "internal/p2p/signal_transport.h"

namespace ksv {

// Wraps the cause as a signal error whose text is first run through redactSignalURL, giving "p2p
// signal: delete session: " followed by the filtered cause.
Error redactErr(std::string_view operation, const Error &cause)
{
    return Error(ErrorKind::signal,
                 "p2p signal: " + std::string(operation) + ": " + redactSignalURL(cause.text()));
}

SignalClient::SignalClient(std::string baseURL, std::string signalKey)
    : _baseURL(std::move(baseURL)), _signalKey(std::move(signalKey))
{
}

std::string SignalClient::signalPath(std::string_view path) const
{
    // The key is a path segment: escaped, it cannot step outside it.
    return std::string(signalPathMarker) + escapePathSegment(_signalKey) + std::string(path);
}

// Uses the whole base URL, path prefix included, whereas requests send only signalPath and let the
// transport prepend the origin's prefix.
std::string SignalClient::url(std::string_view path) const
{
    return _baseURL + signalPath(path);
}

Result<void> SignalClient::call(const TimeLimit &limit, std::string_view operation, std::string_view method,
                                std::string_view sessionId, const std::string &path,
                                const std::optional<std::string> &body)
{
    // The base URL is parsed on every call; an unsupported one fails before any connection is
    // made, with a fixed message.
    const auto origin = SignalOrigin::parse(_baseURL);
    if (!origin)
        return redactErr(operation, Error(ErrorKind::other, "unsupported signalling URL"));
    SignalTransport transport(runtime(), *origin, _resolver);
    // Any response that arrives yields a status here; only transport failures are errors at this
    // point.
    const Result<int> status = transport.request(method, signalPath(path), body, limit);
    if (!status) {
        const Error failure = redactErr(operation, status.error());
        logger().log(LogLevel::debug, "p2p signal: request failed",
                     {{"op", std::string(operation)}, {"session", sessionLogID(sessionId)}, {"error", failure.text()}});
        return failure;
    }
    logger().log(LogLevel::debug, "p2p signal: request answered",
                 {{"op", std::string(operation)}, {"session", sessionLogID(sessionId)}, {"status", *status}});
    // Redirects fail too: a 302 gives "p2p signal: send offer: status 302" with the status
    // attached; this text holds no URL, so it skips redactErr.
    if (*status >= 300)
        return Error(ErrorKind::signal,
                     "p2p signal: " + std::string(operation) + ": status " + std::to_string(*status), *status);
    return {};
}

Result<void> SignalClient::sendOffer(const TimeLimit &limit, std::string_view sessionId,
                                     const std::vector<std::uint8_t> &sealedOffer)
{
    // created_at comes from the clock given to setWallClock when there is one, in milliseconds
    // since the Unix epoch.
    const auto now = _wallClock ? _wallClock() : std::chrono::system_clock::now();
    const auto createdAt = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return call(limit, "send offer", "POST", sessionId, "/sessions/" + escapePathSegment(sessionId) + "/offer",
                encodeOfferPosting(sealedOffer, createdAt));
}

Result<void> SignalClient::deleteSession(const TimeLimit &limit, std::string_view sessionId)
{
    // The id is escaped as one path segment, so "a/b" stays a single segment, "a%2Fb"; no body and
    // so no Content-Type is sent.
    return call(limit, "delete session", "DELETE", sessionId, "/sessions/" + escapePathSegment(sessionId), std::nullopt);
}

Result<std::vector<std::uint8_t>> SignalClient::awaitAnswer(const TimeLimit &limit, std::string_view sessionId)
{
    const auto origin = SignalOrigin::parse(_baseURL);
    const std::string target = signalPath("/ws") + "?role=client&sid=" + escapePathSegment(sessionId);
    // Left empty for an unsupported URL, so each attempt fails at once with status 0 instead of
    // the call failing before the loop starts.
    std::optional<SignalTransport> transport;
    if (origin)
        transport.emplace(runtime(), *origin, _resolver);

    // Logs the failed dial with its redacted cause and reports both flags false, carrying the
    // refusal's status or 0.
    const auto dialFailed = [&](int status, const Error &cause) {
        logger().log(LogLevel::debug, "p2p signal: answer stream failed",
                     {{"session", sessionLogID(sessionId)}, {"status", status},
                      {"error", redactErr("connect", cause).text()}});
        return ReconnectLoop::AttemptOutcome{false, false, status};
    };

    // Filled by the attempt that receives the answer; captured by reference so the lambda can hand
    // it back.
    std::vector<std::uint8_t> answer;
    ReconnectLoop loop(_random ? *_random : systemRandomSource(), logger());
    const Result<void> waited = loop.run(limit, [&](const TimeLimit &attemptLimit) {
        if (!transport)
            return dialFailed(0, Error(ErrorKind::other, "unsupported signalling URL"));
        auto attempt = transport->readAnswerStream(target, attemptLimit);
        if (attempt.dialError)
            return dialFailed(attempt.status, *attempt.dialError);
        if (attempt.sealedAnswer) {
            answer = std::move(*attempt.sealedAnswer);
            // Both flags true, with the 101 of the opened WebSocket, only when a sealed answer
            // arrived.
            return ReconnectLoop::AttemptOutcome{true, true, 101};
        }
        logger().log(LogLevel::debug, "p2p signal: answer stream dropped",
                     {{"session", sessionLogID(sessionId)}, {"messages", attempt.messagesRead}});
        // A stream that opened and then dropped sets the second flag only when it delivered at
        // least one message, such as a "pong".
        return ReconnectLoop::AttemptOutcome{false, attempt.messagesRead > 0, 101};
    });
    if (!waited)
        return waited.error();
    return answer;
}

} // namespace ksv
