#include "p2p/fake_signal_service.h"

#include "p2p/test_base64.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ksv::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using WebSocket = websocket::stream<beast::tcp_stream>;

// Completion token that stores failures in ec instead of throwing, so every awaited operation here
// is followed by an explicit check of ec or deliberately ignores it.
auto onError(error_code &ec)
{
    return asio::redirect_error(asio::use_awaitable, ec);
}

// Returns the value of the first pair whose name matches exactly, without percent-decoding; a bare
// name or an absent one gives an empty string. Example: query "role=nas&sid=7" with name "sid":
// the first pair's name is "role", so everything up to '&' is dropped and "sid=7" yields "7".
std::string queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
        // Stops after the last pair; otherwise remove_prefix(npos + 1) would wrap to
        // remove_prefix(0) and the loop would never end.
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// Sleeps on the coroutine's own executor; a cancelled or failed wait is ignored, so the caller
// simply resumes.
asio::awaitable<void> pause(std::chrono::milliseconds duration)
{
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    error_code ec;
    co_await timer.async_wait(onError(ec));
}

// Sends an HTTP/1.1 response with the given status, no body and a zero Content-Length from
// prepare_payload, then shuts the socket both ways, since each connection here carries exactly one
// request.
asio::awaitable<void> respond(beast::tcp_stream &stream, int status)
{
    http::response<http::string_body> response(static_cast<http::status>(status), 11);
    response.keep_alive(false);
    response.prepare_payload();
    error_code ec;
    co_await http::async_write(stream, response, onError(ec));
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

// Reads until the peer goes away.
asio::awaitable<void> holdOpen(WebSocket &ws)
{
    // Any read error, including the device's close or the socket going away, ends the loop; the
    // messages read are discarded.
    error_code ec;
    while (!ec) {
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, onError(ec));
    }
}

} // namespace

// Owns the io_context, the acceptor and all the state that tests script or inspect;
// FakeSignalService forwards each public call here.
class FakeSignalService::Server {
public:
    explicit Server(std::string signalKey);
    ~Server();

    std::string origin() const;
    void setOfferStatus(int status);
    void setDeleteStatus(int status);
    void scriptStream(StreamScript script);
    void setAnswerer(Answerer answerer);
    void pushAnswerMessage(const std::string &sessionId, std::string message);
    std::vector<Request> requests() const;
    std::vector<std::string> streamTargets() const;
    int nasConnections() const;

private:
    using HttpRequest = http::request<http::string_body>;

    asio::awaitable<void> accept();
    asio::awaitable<void> serve(tcp::socket socket);
    asio::awaitable<void> clientStream(beast::tcp_stream stream, HttpRequest request, std::string sessionId);
    asio::awaitable<void> nasStream(beast::tcp_stream stream, HttpRequest request);
    void takeOffer(const std::string &sessionId, const std::string &body);
    std::optional<std::string> takeAnswer(const std::string &sessionId);
    std::optional<std::string> takeOfferForNas();
    StreamScript nextScript();

    // Path segment after /v1/signal/ that a request must carry to reach any route.
    std::string _signalKey;
    asio::io_context _context;
    tcp::acceptor _acceptor;
    // Guards the statuses, queues and logs below, which both the test thread and the io thread
    // touch.
    mutable std::mutex _mutex;
    int _offerStatus = 201;
    int _deleteStatus = 204;
    // Consumed one per device WebSocket, front first.
    std::deque<StreamScript> _scripts;
    Answerer _answerer;
    // Answer messages per sid, waiting for the device WebSocket with that sid; operator[] in
    // takeAnswer creates an empty queue for an unknown id.
    std::map<std::string, std::deque<std::string>> _answers;
    // Serialized offer messages waiting for the role=nas writer.
    std::deque<std::string> _offersForNas;
    std::vector<Request> _requests;
    std::vector<std::string> _streamTargets;
    int _nasConnections = 0;
    std::thread _thread;
};

FakeSignalService::Server::Server(std::string signalKey)
    : _signalKey(std::move(signalKey)), _acceptor(_context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
{
    // Spawning accept() before starting the thread gives run() outstanding work, so the thread
    // does not return at once.
    asio::co_spawn(_context, accept(), asio::detached);
    _thread = std::thread([this] { _context.run(); });
}

FakeSignalService::Server::~Server()
{
    // Stopping first makes run() return on _thread, so join() can finish.
    _context.stop();
    _thread.join();
}

std::string FakeSignalService::Server::origin() const
{
    return "http://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port());
}

void FakeSignalService::Server::setOfferStatus(int status)
{
    std::lock_guard lock(_mutex);
    _offerStatus = status;
}

void FakeSignalService::Server::setDeleteStatus(int status)
{
    std::lock_guard lock(_mutex);
    _deleteStatus = status;
}

void FakeSignalService::Server::scriptStream(StreamScript script)
{
    std::lock_guard lock(_mutex);
    _scripts.push_back(std::move(script));
}

void FakeSignalService::Server::setAnswerer(Answerer answerer)
{
    std::lock_guard lock(_mutex);
    _answerer = std::move(answerer);
}

void FakeSignalService::Server::pushAnswerMessage(const std::string &sessionId, std::string message)
{
    std::lock_guard lock(_mutex);
    _answers[sessionId].push_back(std::move(message));
}

std::vector<FakeSignalService::Request> FakeSignalService::Server::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

std::vector<std::string> FakeSignalService::Server::streamTargets() const
{
    std::lock_guard lock(_mutex);
    return _streamTargets;
}

int FakeSignalService::Server::nasConnections() const
{
    std::lock_guard lock(_mutex);
    return _nasConnections;
}

FakeSignalService::StreamScript FakeSignalService::Server::nextScript()
{
    std::lock_guard lock(_mutex);
    // Without a queued script a default StreamScript is returned: no refusal, no frames, relay.
    if (_scripts.empty())
        return {};
    StreamScript script = std::move(_scripts.front());
    _scripts.pop_front();
    return script;
}

// Pops the oldest message queued for sessionId, or nullopt while none has arrived; clientStream
// polls this.
std::optional<std::string> FakeSignalService::Server::takeAnswer(const std::string &sessionId)
{
    std::lock_guard lock(_mutex);
    auto &queue = _answers[sessionId];
    if (queue.empty())
        return std::nullopt;
    std::string message = std::move(queue.front());
    queue.pop_front();
    return message;
}

// Pops the oldest serialized offer for the writer in nasStream, or nullopt.
std::optional<std::string> FakeSignalService::Server::takeOfferForNas()
{
    std::lock_guard lock(_mutex);
    if (_offersForNas.empty())
        return std::nullopt;
    std::string offer = std::move(_offersForNas.front());
    _offersForNas.pop_front();
    return offer;
}

void FakeSignalService::Server::takeOffer(const std::string &sessionId, const std::string &body)
{
    // Parsing with exceptions off yields a discarded value on bad JSON, which the object check
    // below rejects.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("offer") || !json["offer"].is_string())
        return;
    const std::string offer = json["offer"];
    Answerer answerer;
    {
        std::lock_guard lock(_mutex);
        answerer = _answerer;
    }
    // Without an answerer the offer is queued for a NAS as
    // {"type":"offer","session_id":...,"offer":...}, with the offer string still encoded.
    if (!answerer) {
        std::lock_guard lock(_mutex);
        _offersForNas.push_back(nlohmann::json{{"type", "offer"}, {"session_id", sessionId}, {"offer", offer}}.dump());
        return;
    }
    // The answerer gets the decoded bytes; when fromBase64 yields nothing, the offer is dropped
    // with no answer.
    const auto sealed = fromBase64(offer);
    if (!sealed)
        return;
    // A nullopt from the answerer leaves the session without an answer, so its relaying WebSocket
    // keeps polling.
    if (auto message = answerer(sessionId, *sealed))
        pushAnswerMessage(sessionId, std::move(*message));
}

asio::awaitable<void> FakeSignalService::Server::accept()
{
    for (;;) {
        error_code ec;
        // Any accept error ends the loop; each connection gets its own detached coroutine, so a
        // held WebSocket never blocks later accepts.
        tcp::socket socket = co_await _acceptor.async_accept(onError(ec));
        if (ec)
            co_return;
        asio::co_spawn(_context, serve(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> FakeSignalService::Server::serve(tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    // Bodies up to 4 MiB are read; a larger one fails the read and the connection is dropped
    // without a response.
    parser.body_limit(4 * 1024 * 1024);
    error_code ec;
    co_await http::async_read(stream, buffer, parser, onError(ec));
    if (ec)
        co_return;
    http::request<http::string_body> request = parser.release();

    const std::string target(request.target());
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    const std::string prefix = "/v1/signal/" + _signalKey;
    // rest is what follows the key, starting with '/', or empty when the key does not match. With
    // key "k", "/v1/signal/k/sessions/s1/offer" gives "/sessions/s1/offer", while
    // "/v1/signal/kx/..." gives empty because of the trailing slash in the check.
    const std::string rest = path.rfind(prefix + "/", 0) == 0 ? path.substr(prefix.size()) : std::string();

    // WebSocket upgrades are never logged in requests(); role=nas picks the NAS side, and any
    // other role a device stream keyed by sid.
    if (websocket::is_upgrade(request)) {
        if (rest != "/ws") {
            co_await respond(stream, 404);
            co_return;
        }
        if (queryValue(query, "role") == "nas")
            co_await nasStream(std::move(stream), std::move(request));
        else
            co_await clientStream(std::move(stream), std::move(request), queryValue(query, "sid"));
        co_return;
    }

    int status = 404;
    {
        // Every non-upgrade request is logged before its status is chosen, whatever its key or
        // route.
        std::lock_guard lock(_mutex);
        _requests.push_back({std::string(request.method_string()), target,
                             std::string(request[http::field::content_type]), request.body()});
        const bool isSession = rest.rfind("/sessions/", 0) == 0;
        const std::string session = isSession ? rest.substr(10) : std::string();
        // POST .../sessions/<id>/offer matches only when <id> is non-empty and has no '/': size >
        // 6 rules out an empty id, and the only '/' must sit six from the end. DELETE
        // .../sessions/<id> needs a non-empty id without '/'. Anything else stays 404.
        if (request.method() == http::verb::post && isSession && session.size() > 6
            && session.ends_with("/offer") && session.find('/') == session.size() - 6)
            status = _offerStatus;
        else if (request.method() == http::verb::delete_ && isSession && !session.empty()
                 && session.find('/') == std::string::npos)
            status = _deleteStatus;
    }
    // Only a matched POST can get a status under 300 here, so rest is "/sessions/<id>/offer":
    // "/sessions/abc/offer" (19 chars) gives substr(10, 3) = "abc". With an offer status of 300 or
    // more the offer is not taken.
    if (request.method() == http::verb::post && status < 300)
        takeOffer(rest.substr(10, rest.size() - 16), request.body());
    co_await respond(stream, status);
}

asio::awaitable<void> FakeSignalService::Server::clientStream(beast::tcp_stream stream, HttpRequest request,
                                                              std::string sessionId)
{
    // The script is taken and the target logged before anything else, so refused and failed
    // attempts also show in streamTargets().
    const StreamScript script = nextScript();
    {
        std::lock_guard lock(_mutex);
        _streamTargets.emplace_back(request.target());
    }
    // A non-zero refuseWith answers the upgrade with plain HTTP, so the device never gets a
    // WebSocket.
    if (script.refuseWith) {
        co_await respond(stream, script.refuseWith);
        co_return;
    }
    WebSocket ws(std::move(stream));
    error_code ec;
    co_await ws.async_accept(request, onError(ec));
    // Scripted frames go out in order as text messages; a failed accept or write ends the
    // coroutine before the next frame.
    for (const std::string &frame : script.frames) {
        if (ec)
            co_return;
        ws.text(true);
        co_await ws.async_write(asio::buffer(frame), onError(ec));
    }
    switch (script.then) {
    case StreamScript::Then::drop:
        // Closes the TCP socket without a close frame, so the device sees an abrupt end.
        beast::get_lowest_layer(ws).socket().close(ec);
        co_return;
    case StreamScript::Then::hold:
        // Keeps the socket open until the device leaves, and never relays an answer.
        co_await holdOpen(ws);
        co_return;
    case StreamScript::Then::relay:
        break;
    }
    // Relay polls every 5 ms for the first answer queued under this stream's sid, sends only that
    // one, then holds the socket open; there is no timeout.
    for (;;) {
        if (auto answer = takeAnswer(sessionId)) {
            ws.text(true);
            co_await ws.async_write(asio::buffer(*answer), onError(ec));
            break;
        }
        co_await pause(std::chrono::milliseconds(5));
    }
    if (!ec)
        co_await holdOpen(ws);
}

// Serves a role=nas WebSocket: a detached writer pushes queued offers while this coroutine reads
// answers and routes them by session_id.
asio::awaitable<void> FakeSignalService::Server::nasStream(beast::tcp_stream stream, HttpRequest request)
{
    // Shared ownership lets the detached writer keep the stream alive after this coroutine
    // returns.
    auto ws = std::make_shared<WebSocket>(std::move(stream));
    error_code ec;
    co_await ws->async_accept(request, onError(ec));
    if (ec)
        co_return;
    {
        // Counted only after a successful handshake.
        std::lock_guard lock(_mutex);
        ++_nasConnections;
    }
    // Shared flag that this reader clears on exit, so the writer stops polling after its current
    // wait or write.
    auto open = std::make_shared<bool>(true);
    // Offers go out from a writer of their own while this reads the answers.
    asio::co_spawn(
        _context,
        [this, ws, open]() -> asio::awaitable<void> {
            while (*open) {
                if (auto offer = takeOfferForNas()) {
                    error_code writeError;
                    ws->text(true);
                    co_await ws->async_write(asio::buffer(*offer), onError(writeError));
                    // A failed write ends only the writer; the reader runs on until its own read
                    // fails.
                    if (writeError)
                        co_return;
                    continue;
                }
                co_await pause(std::chrono::milliseconds(5));
            }
        },
        asio::detached);
    while (!ec) {
        beast::flat_buffer buffer;
        co_await ws->async_read(buffer, onError(ec));
        if (ec)
            break;
        const auto json = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        // Anything that is not a JSON object with type "answer" is skipped.
        if (!json.is_object() || json.value("type", "") != "answer")
            continue;
        // Re-wrapped as {"type":"answer","answer":...} and queued under its session_id, where the
        // device stream relaying that sid picks it up; a missing session_id queues it under the
        // empty string.
        pushAnswerMessage(json.value("session_id", ""),
                          nlohmann::json{{"type", "answer"}, {"answer", json.value("answer", "")}}.dump());
    }
    *open = false;
}


// Building the Server binds the port and starts the service thread, so origin() works as soon as
// this returns.
FakeSignalService::FakeSignalService(std::string signalKey) : _server(std::make_unique<Server>(std::move(signalKey))) {}

// Defaulted here, where Server is complete; destroying it stops the io thread and joins it.
FakeSignalService::~FakeSignalService() = default;

std::string FakeSignalService::origin() const
{
    return _server->origin();
}

void FakeSignalService::setOfferStatus(int status)
{
    _server->setOfferStatus(status);
}

void FakeSignalService::setDeleteStatus(int status)
{
    _server->setDeleteStatus(status);
}

void FakeSignalService::scriptStream(StreamScript script)
{
    _server->scriptStream(std::move(script));
}

void FakeSignalService::setAnswerer(Answerer answerer)
{
    _server->setAnswerer(std::move(answerer));
}

void FakeSignalService::pushAnswerMessage(const std::string &sessionId, std::string message)
{
    _server->pushAnswerMessage(sessionId, std::move(message));
}

std::vector<FakeSignalService::Request> FakeSignalService::requests() const
{
    return _server->requests();
}

std::vector<std::string> FakeSignalService::streamTargets() const
{
    return _server->streamTargets();
}

int FakeSignalService::nasConnections() const
{
    return _server->nasConnections();
}

} // namespace ksv::testing
