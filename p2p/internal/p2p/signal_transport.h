#pragma once

#include "internal/p2p/name_resolver.h"
#include "internal/p2p/runtime.h"
#include "internal/p2p/signal_origin.h"
#include "internal/p2p/time_limit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace ksv {

inline constexpr std::size_t signalReadLimit = 1048576;

// HTTP and WebSocket exchanges with the signalling service (TLS for https).
// Every step, resolving the host name included, ends by the limit's deadline.
// Failures carry only their cause, never the URL.
class SignalTransport {
public:
    SignalTransport(Runtime &runtime, SignalOrigin origin,
                    std::shared_ptr<NameResolver> resolver = systemNameResolver());
    ~SignalTransport();

    // One request; the response status (the body is left unread).
    Result<int> request(std::string_view method, const std::string &target, const std::optional<std::string> &jsonBody,
                        const TimeLimit &limit);

    struct StreamAttempt {
        int status = 0; // 101 when the WebSocket opened, a refusal's status, 0 without a response
        std::optional<Error> dialError;
        int messagesRead = 0;
        std::optional<std::vector<std::uint8_t>> sealedAnswer;
    };

    // One WebSocket connection: reads messages until one carries a sealed
    // answer, then closes; a failed read (drop, limit, message over 1 MiB)
    // ends it without one.
    StreamAttempt readAnswerStream(const std::string &target, const TimeLimit &limit);

private:
    Result<boost::asio::ssl::context *> tlsContext();

    Runtime &_runtime;
    SignalOrigin _origin;
    std::shared_ptr<NameResolver> _resolver;
    std::unique_ptr<boost::asio::ssl::context> _tls;
};

} // namespace ksv
