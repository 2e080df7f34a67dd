#pragma once

#include "internal/p2p/logger.h"
#include "internal/p2p/name_resolver.h"
#include "internal/p2p/random_source.h"
#include "internal/p2p/runtime.h"
#include "internal/p2p/time_limit.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// The device's side of the signalling service for one connect attempt: posts
// the sealed offer, waits for the sealed answer over a WebSocket, deletes the
// session. Failures read "p2p signal: <operation>: ..." and never carry the
// signal key.
class SignalClient {
public:
    SignalClient(std::string baseURL, std::string signalKey);

    // Optional collaborators; the defaults are the library's.
    void setLogger(Logger &logger) { _logger = &logger; }
    void setRuntime(Runtime &runtime) { _runtime = &runtime; }
    void setRandomSource(RandomSource &random) { _random = &random; }
    // Wall-clock time for "created_at".
    void setWallClock(std::function<std::chrono::system_clock::time_point()> now) { _wallClock = std::move(now); }
    // Resolves the service's host name, within each operation's limit.
    void setNameResolver(std::shared_ptr<NameResolver> resolver) { _resolver = std::move(resolver); }

    // POST /v1/signal/<key>/sessions/<id>/offer
    Result<void> sendOffer(const TimeLimit &limit, std::string_view sessionId,
                           const std::vector<std::uint8_t> &sealedOffer);
    // DELETE /v1/signal/<key>/sessions/<id>
    Result<void> deleteSession(const TimeLimit &limit, std::string_view sessionId);
    // The sealed answer from the WebSocket /v1/signal/<key>/ws?role=client&sid=<id>,
    // reconnecting until it comes or the limit ends.
    Result<std::vector<std::uint8_t>> awaitAnswer(const TimeLimit &limit, std::string_view sessionId);

    // BaseURL + "/v1/signal/" + key + path.
    std::string url(std::string_view path) const;

private:
    std::string signalPath(std::string_view path) const;
    Result<void> call(const TimeLimit &limit, std::string_view operation, std::string_view method,
                      std::string_view sessionId, const std::string &path, const std::optional<std::string> &body);
    Logger &logger() const { return _logger ? *_logger : defaultLogger(); }
    Runtime &runtime() const { return _runtime ? *_runtime : Runtime::shared(); }

    std::string _baseURL;
    std::string _signalKey;
    Logger *_logger = nullptr;
    Runtime *_runtime = nullptr;
    RandomSource *_random = nullptr;
    std::function<std::chrono::system_clock::time_point()> _wallClock;
    std::shared_ptr<NameResolver> _resolver = systemNameResolver();
};

// "p2p signal: <operation>: <cause>" with the signal key hidden.
Error redactErr(std::string_view operation, const Error &cause);

} // namespace ksv
