#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    boost::asio::awaitable<void> accept();
    boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket);
    using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
    boost::asio::awaitable<void> clientStream(boost::beast::tcp_stream stream, HttpRequest request,
                                              std::string sessionId);
    boost::asio::awaitable<void> nasStream(boost::beast::tcp_stream stream, HttpRequest request);
    void takeOffer(const std::string &sessionId, const std::string &body);
    std::optional<std::string> takeAnswer(const std::string &sessionId);
    std::optional<std::string> takeOfferForNas();
    StreamScript nextScript();

    std::string _signalKey;
    boost::asio::io_context _context;
    boost::asio::ip::tcp::acceptor _acceptor;
    mutable std::mutex _mutex;
    int _offerStatus = 201;
    int _deleteStatus = 204;
    std::deque<StreamScript> _scripts;
    Answerer _answerer;
    std::map<std::string, std::deque<std::string>> _answers;
    std::deque<std::string> _offersForNas;
    std::vector<Request> _requests;
    std::vector<std::string> _streamTargets;
    int _nasConnections = 0;
    std::thread _thread;
};

} // namespace ksv::testing
