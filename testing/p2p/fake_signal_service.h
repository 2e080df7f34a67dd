#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ksv::testing {

// The signalling service for tests (HTTP and WebSocket on 127.0.0.1): takes
// offers, relays them to a NAS connected as role=nas (or to an in-process
// answerer) and hands the answers to the device's WebSocket. Each device
// WebSocket follows the next script: refuse, send frames, drop, hold or relay.
class FakeSignalService {
public:
    explicit FakeSignalService(std::string signalKey);
    ~FakeSignalService();
    FakeSignalService(const FakeSignalService &) = delete;
    FakeSignalService &operator=(const FakeSignalService &) = delete;

    std::string origin() const; // "http://127.0.0.1:<port>"

    void setOfferStatus(int status);
    void setDeleteStatus(int status);

    struct StreamScript {
        enum class Then { drop, relay, hold };
        int refuseWith = 0;              // answer the upgrade with this status
        std::vector<std::string> frames; // text messages sent once open
        Then then = Then::relay;         // after the frames
    };
    // Scripts apply to the device WebSockets in order; without one, relay.
    void scriptStream(StreamScript script);

    // Answers an offer in-process: the WebSocket message to relay, or nothing.
    using Answerer = std::function<std::optional<std::string>(const std::string &sessionId,
                                                              const std::vector<std::uint8_t> &sealedOffer)>;
    void setAnswerer(Answerer answerer);
    void pushAnswerMessage(const std::string &sessionId, std::string message);

    struct Request {
        std::string method;
        std::string target;
        std::string contentType;
        std::string body;
    };
    std::vector<Request> requests() const;      // REST requests, any key
    std::vector<std::string> streamTargets() const; // device WebSocket attempts
    int nasConnections() const;

private:
    // Boost.Beast stays in the one source file that runs the service.
    class Server;
    std::unique_ptr<Server> _server;
};

} // namespace ksv::testing
