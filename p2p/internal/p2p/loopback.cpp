/*
 * Serves HTTP/1.1 on a loopback port and relays each request over an HTTP/3 client, all coroutines
 * running on the upstream's strand. acceptLoop spawns serveConnection per socket; that reads one
 * request head at a time into an Exchange, and route sends it to a 400, a 404, the handoff table
 * or forward. forward opens an upstream stream, runs a separate pump coroutine for any request
 * body while it waits for the response, writes the response head and body, and then joins the
 * pump. Sockets are tracked weakly in _connections so close can cut them all.
 */
#include "internal/p2p/loopback.h"
#include "internal/p2p/loopback_request.h"

#include "internal/p2p/secure_random.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <future>
#include <limits>

namespace ksv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Size of each piece sent upstream and of the connection buffer's reserved room; a 150,000-byte
// body goes as 65,536 + 65,536 + 18,928 bytes.
constexpr std::size_t pieceSize = 64 * 1024;

// Makes a co_await store its error in ec instead of throwing, so every caller checks ec itself.
auto onError(error_code &ec)
{
    return asio::redirect_error(asio::use_awaitable, ec);
}

// "content-type" -> "Content-Type", as HTTP/1.1 peers usually write them.
std::string canonicalName(std::string_view name)
{
    std::string out(name);
    bool upper = true;
    for (char &c : out) {
        // A letter is upper-cased only at the start or right after a hyphen; everything else is
        // lower-cased, so "x-request-ID" becomes "X-Request-Id".
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
        upper = c == '-';
    }
    return out;
}

std::string hex(std::size_t value)
{
    char text[32];
    // Lower-case hex with no leading zeros, the form of a chunk-size line: 65,536 becomes "10000".
    // Sixteen digits cover any 64-bit value, well within the 32-byte buffer.
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

// Waits for the request-body pump of one exchange.
struct PumpState {
    // finished is bound to the strand; done tells joinPump the pump has ended, and complete is
    // meaningful only once done is set.
    explicit PumpState(const Strand &strand) : finished(strand) {}
    bool done = false;
    bool complete = false; // the whole body went upstream
    StrandEvent finished;
};

} // namespace

// Borrows the socket, buffer and parser owned by serveConnection's frame; keepAlive is whether the
// client asked for a persistent connection at HTTP/1.1 or later.
struct Loopback::Exchange {
    Socket &socket;
    beast::flat_buffer &buffer;
    http::request_parser<http::buffer_body> &parser;
    bool keepAlive = false;

    const http::request<http::buffer_body> &request() const { return parser.get(); }
    bool isHead() const { return request().method() == http::verb::head; }
};

namespace {

asio::awaitable<bool> writeAll(tcp::socket &socket, const std::string &text)
{
    error_code ec;
    co_await asio::async_write(socket, asio::buffer(text), onError(ec));
    // True only when every byte was written.
    co_return !ec;
}

// A response with an empty body; the connection stays open only when the
// request had no body left unread.
asio::awaitable<bool> respondEmpty(tcp::socket &socket, int status, bool keepAlive,
                                   std::string_view extraFields = {})
{
    // Content-Length: 0 lets a keep-alive client tell where the empty response ends; the reason
    // phrase comes from the status number.
    std::string head = "HTTP/1.1 " + std::to_string(status) + " "
        + std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\nContent-Length: 0\r\n";
    head += extraFields;
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    const bool written = co_await writeAll(socket, head);
    // The result is whether the caller may read another request: false after a failed write or
    // when closing.
    co_return written && keepAlive;
}

// A body of known length goes from the socket straight into the pieces that
// go upstream: first what Beast read ahead with the head, then whole pieces
// (Beast's own reads would pass every byte through its buffer once more).
asio::awaitable<bool> pumpKnownLength(tcp::socket &socket, beast::flat_buffer &buffer, std::uint64_t remaining,
                                      H3Stream &stream)
{
    // The stream hands back acknowledged pieces' buffers to fill again.
    std::string piece;
    while (remaining > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, pieceSize));
        piece.resize(size);
        // Each turn first takes bytes Beast already read past the head, then reads the rest of the
        // piece straight into it; with 1,000 bytes buffered and 100,000 remaining, the first piece
        // copies 1,000 and reads 64,536.
        const std::size_t ahead = asio::buffer_copy(asio::buffer(piece), buffer.data());
        buffer.consume(ahead);
        if (ahead < size) {
            error_code ec;
            co_await asio::async_read(socket, asio::buffer(piece.data() + ahead, size - ahead), onError(ec));
            if (ec)
                co_return false;
        }
        remaining -= size;
        // A failed upstream write ends the pump with false, and the caller then cancels the
        // stream.
        const Result<void> written = co_await stream.writeBody(piece);
        if (!written)
            co_return false;
    }
    co_return true;
}

// A chunked body through the parser, which writes it straight into the piece
// that goes upstream.
asio::awaitable<bool> pumpParsed(tcp::socket &socket, beast::flat_buffer &buffer,
                                 http::request_parser<http::buffer_body> &parser, H3Stream &stream)
{
    std::string piece;
    while (!parser.is_done()) {
        piece.resize(pieceSize);
        // The parser writes body bytes into piece and lowers body().size by what it wrote, so got
        // = 65,536 minus the size left.
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        error_code ec;
        co_await http::async_read(socket, buffer, parser, onError(ec));
        // need_buffer only means the piece is full; the loop sends it and hands the parser fresh
        // room.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec)
            co_return false;
        const std::size_t got = piece.size() - parser.get().body().size;
        // A read that consumed only chunk framing yields no body bytes, so nothing is sent.
        if (got == 0)
            continue;
        piece.resize(got);
        const Result<void> written = co_await stream.writeBody(piece);
        if (!written)
            co_return false;
    }
    co_return true;
}

asio::awaitable<void> pumpRequestBody(tcp::socket &socket, beast::flat_buffer &buffer,
                                      http::request_parser<http::buffer_body> &parser,
                                      std::shared_ptr<H3Stream> stream, std::shared_ptr<PumpState> state)
{
    const auto length = parser.content_length_remaining(); // none for a chunked body
    bool sent = false;
    // A known length takes the copying path that bypasses the parser; otherwise the parser decodes
    // the chunked body.
    if (length)
        sent = co_await pumpKnownLength(socket, buffer, *length, *stream);
    else
        sent = co_await pumpParsed(socket, buffer, parser, *stream);
    // A whole body ends the upstream request cleanly; a short or failed one cancels the stream
    // instead.
    if (sent)
        stream->finishBody();
    else
        stream->cancel();
    // Results are stored before notify, so a waiter resuming on the strand sees them.
    state->complete = sent;
    state->done = true;
    state->finished.notify();
}

// The pump reads from the parser and the buffer that live in the exchange's
// frame: it must have ended before the exchange returns. A body still
// arriving after the response is cut off.
asio::awaitable<bool> joinPump(tcp::socket &socket, std::shared_ptr<PumpState> pump)
{
    if (!pump)
        co_return true;
    // Cancelling the socket aborts the pump's pending read so it ends instead of waiting for more
    // body from the client; that pump then reports incomplete.
    if (!pump->done) {
        error_code ec;
        socket.cancel(ec);
    }
    // done is checked again after each wake-up.
    while (!pump->done)
        co_await pump->finished.wait();
    // An incomplete body leaves unread bytes on the socket, so the connection must not carry
    // another request.
    co_return pump->complete;
}

} // namespace

// The acceptor starts unopened on the upstream's strand; serve replaces it with the listening one.
Loopback::Loopback(std::shared_ptr<H3Client> upstream, WallClock now, Logger &logger, std::string pathToken)
    : _upstream(std::move(upstream)), _logger(logger), _pathToken(std::move(pathToken)), _table(std::move(now)),
      _acceptor(_upstream->strand())
{
}

Result<Loopback::Started> Loopback::serve(std::shared_ptr<H3Client> upstream, WallClock now, Logger &logger)
{
    std::shared_ptr<Loopback> loopback;
    std::uint16_t port = 0;
    {
        auto token = randomToken();
        Strand strand = upstream->strand();
        // The listener first, so that a failed random source can close it.
        tcp::acceptor acceptor(strand);
        error_code ec;
        acceptor.open(tcp::v4(), ec);
        if (!ec)
            acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), ec);
        if (!ec)
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            return Error(ErrorKind::other, "p2p: loopback listen: " + ec.message());
        if (!token)
            return token.error();
        port = acceptor.local_endpoint(ec).port();
        // new instead of make_shared because the constructor is private.
        loopback.reset(new Loopback(std::move(upstream), std::move(now), logger, std::move(*token)));
        loopback->_acceptor = std::move(acceptor);
    }
    // acceptLoop holds its own shared_ptr, so the loopback lives on while it accepts even if the
    // caller drops Started.
    asio::co_spawn(loopback->_acceptor.get_executor(), loopback->acceptLoop(), asio::detached);
    return Started{port, loopback->_pathToken, loopback};
}

Result<Loopback::Started> serveLoopback(std::shared_ptr<H3Client> upstream, Logger &logger)
{
    return Loopback::serve(std::move(upstream), [] { return std::chrono::system_clock::now(); }, logger);
}

void Loopback::close()
{
    std::promise<void> closed;
    auto future = closed.get_future();
    // The state is touched only on the strand; the caller waits on the future until that handler
    // has run.
    asio::dispatch(_upstream->strand(), [this, &closed] {
        // _closed is set before the acceptor closes, so acceptLoop, woken with an error, returns
        // without logging.
        _closed = true;
        error_code ec;
        _acceptor.close(ec);
        // Entries whose socket is already gone fail to lock and are skipped.
        for (auto &[id, weak] : _connections) {
            if (const auto socket = weak.lock())
                socket->close(ec);
        }
        _connections.clear();
        closed.set_value();
    });
    future.wait();
}

asio::awaitable<void> Loopback::acceptLoop()
{
    const auto keep = shared_from_this();
    for (;;) {
        // Shared so _connections can hold a weak reference for close while serveConnection owns
        // it.
        auto socket = std::make_shared<Socket>(_upstream->strand());
        error_code ec;
        co_await _acceptor.async_accept(*socket, onError(ec));
        // Checked before the error so an accept aborted by close ends quietly.
        if (_closed)
            co_return;
        if (ec) {
            if (ec == asio::error::operation_aborted)
                co_return;
            _logger.log(LogLevel::warn, "p2p loopback proxy stopped", {{"err", ec.message()}});
            co_return;
        }
        // Heads and bodies go out as separate writes: without this, a small
        // response waits on the client's delayed acknowledgement.
        socket->set_option(tcp::no_delay(true), ec);
        // Ids only grow, so a finished connection's erase never removes a newer one.
        const std::uint64_t id = _nextConnection++;
        _connections.emplace(id, socket);
        asio::co_spawn(_upstream->strand(), serveConnection(socket, id), asio::detached);
    }
}

asio::awaitable<void> Loopback::serveConnection(std::shared_ptr<Socket> socket, std::uint64_t id)
{
    const auto keep = shared_from_this();
    // Beast reads as much as the buffer has room for (at least 512 bytes):
    // room for a whole piece keeps a request body from arriving in crumbs.
    beast::flat_buffer buffer;
    buffer.reserve(pieceSize);
    for (;;) {
        // A fresh parser per request, since a Beast parser handles one message.
        http::request_parser<http::buffer_body> parser;
        // No limit; Boost 1.74 takes "none" as a limit every length exceeds.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        error_code ec;
        co_await http::async_read_header(*socket, buffer, parser, onError(ec));
        if (ec) {
            // A 400 goes out only for a malformed head on an open socket; a clean end,
            // cancellation or reset just closes.
            if (ec != http::error::end_of_stream && ec != asio::error::eof && socket->is_open()
                && ec != asio::error::operation_aborted && ec != asio::error::connection_reset)
                co_await respondEmpty(*socket, 400, false);
            break;
        }
        // Version 11 is HTTP/1.1; an HTTP/1.0 request is never kept alive, whatever its Connection
        // field says.
        Exchange exchange{*socket, buffer, parser, parser.get().keep_alive() && parser.get().version() >= 11};
        const bool again = co_await route(exchange); // awaited apart: GCC 12 mishandles it inside an if
        if (!again)
            break;
    }
    error_code ec;
    // Errors are ignored here because close may already have shut the socket.
    socket->shutdown(tcp::socket::shutdown_both, ec);
    socket->close(ec);
    _connections.erase(id);
}

asio::awaitable<bool> Loopback::route(Exchange &exchange)
{
    // An unread body means the connection cannot carry another request.
    const bool keepAlive = exchange.keepAlive && exchange.parser.is_done();
    // notFound breaks out of the switch to the 404 below.
    LoopbackTarget target = routeLoopbackTarget(exchange.request().target(), _pathToken);
    switch (target.kind) {
    case LoopbackTarget::Kind::notFound:
        break;
    case LoopbackTarget::Kind::badRequest:
        // A bad target always closes the connection.
        co_return co_await respondEmpty(exchange.socket, 400, false);
    case LoopbackTarget::Kind::handoff:
        co_return co_await serveHandoff(exchange, target);
    case LoopbackTarget::Kind::forward:
        co_return co_await forward(exchange, std::move(target.upstreamTarget));
    }
    co_return co_await respondEmpty(exchange.socket, 404, keepAlive);
}

asio::awaitable<bool> Loopback::serveHandoff(Exchange &exchange, const LoopbackTarget &target)
{
    const bool keepAlive = exchange.keepAlive && exchange.parser.is_done();
    // nullopt gives a 404 that still keeps the connection when no body is left.
    std::optional<std::string> upstream = handoffUpstreamTarget(target, _table);
    if (!upstream)
        co_return co_await respondEmpty(exchange.socket, 404, keepAlive);
    const auto method = exchange.request().method();
    // Only reads are served on handoff paths; a 405 names the allowed methods.
    if (method != http::verb::get && method != http::verb::head)
        co_return co_await respondEmpty(exchange.socket, 405, keepAlive, "Allow: GET, HEAD\r\n");
    co_return co_await forward(exchange, std::move(*upstream));
}

asio::awaitable<bool> Loopback::forward(Exchange &exchange, std::string upstreamTarget)
{
    const auto &request = exchange.request();
    HttpFields incoming;
    // The client's fields are copied in arrival order, names as written, before upstreamFields
    // builds the upstream set from them.
    for (const auto &item : request)
        incoming.push_back({std::string(item.name_string()), std::string(item.value())});
    H3RequestHead head{std::string(request.method_string()), std::move(upstreamTarget), upstreamFields(incoming)};

    // Any body still unparsed after the head, e.g. Content-Length: 10 or chunked, means the
    // upstream request carries one.
    const bool withBody = !exchange.parser.is_done();
    auto opened = co_await _upstream->open(std::move(head), withBody);
    if (!opened)
        co_return co_await respondEmpty(exchange.socket, 502, exchange.keepAlive && !withBody);
    const std::shared_ptr<H3Stream> stream = *opened;

    std::shared_ptr<PumpState> pump;
    if (withBody) {
        const std::string *expect = findField(incoming, "expect");
        // The interim 100 Continue goes only to HTTP/1.1 or later clients whose Expect value is
        // "100-continue" ignoring case.
        if (expect && lowerCase(*expect) == "100-continue" && request.version() >= 11) {
            const bool written = co_await writeAll(exchange.socket, "HTTP/1.1 100 Continue\r\n\r\n");
            if (!written) {
                stream->cancel();
                co_return false;
            }
        }
        pump = std::make_shared<PumpState>(_upstream->strand());
        // The pump runs beside the wait for the response, so the upstream can answer before the
        // upload ends.
        asio::co_spawn(_upstream->strand(), pumpRequestBody(exchange.socket, exchange.buffer, exchange.parser, stream, pump),
                       asio::detached);
    }
    const auto response = co_await stream->response();
    if (!response) {
        stream->cancel();
        // The pump is joined before the 502, since it uses this exchange's parser and buffer.
        const bool complete = co_await joinPump(exchange.socket, pump);
        co_return co_await respondEmpty(exchange.socket, 502, exchange.keepAlive && complete);
    }

    const int status = response->status;
    // HEAD requests and 1xx, 204 and 304 responses carry no body; any upstream bytes are still
    // read and dropped below.
    const bool bodyAllowed = !exchange.isHead() && status >= 200 && status != 204 && status != 304;
    const std::string *lengthField = findField(response->fields, "content-length");
    std::optional<std::uint64_t> length;
    if (lengthField) {
        std::uint64_t value = 0;
        // Only a value made entirely of decimal digits counts; "12x" or an empty value leaves
        // length unset.
        const auto [end, error] = std::from_chars(lengthField->data(), lengthField->data() + lengthField->size(), value);
        if (error == std::errc() && end == lengthField->data() + lengthField->size())
            length = value;
    }
    // Without a usable length, an HTTP/1.1 client gets chunked framing; an HTTP/1.0 client gets a
    // body ended by closing the connection.
    const bool chunked = bodyAllowed && !length && request.version() >= 11;
    // For an HTTP/1.0 client and no length, chunked is false, so keepAlive is false and
    // "Connection: close" marks the body's end.
    bool keepAlive = exchange.keepAlive && (bodyAllowed ? (length || chunked) : true);

    std::string headText = "HTTP/1.1 " + std::to_string(status) + " "
        + std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
    for (const HttpField &item : response->fields) {
        // Dropping hop-by-hop fields, including those the response's own connection field lists,
        // keeps upstream framing fields from reaching the client; the framing fields the client
        // needs are added below.
        if (isHopByHopField(response->fields, item.name))
            continue;
        headText += canonicalName(item.name) + ": " + item.value + "\r\n";
    }
    if (chunked)
        headText += "Transfer-Encoding: chunked\r\n";
    if (!keepAlive)
        headText += "Connection: close\r\n";
    headText += "\r\n";
    bool healthy = co_await writeAll(exchange.socket, headText);

    std::uint64_t sent = 0;
    std::string data; // handed back and forth with the stream, so its room is reused
    while (healthy) {
        // readBody fills data: true for a piece, false at the end of the body, an error when the
        // stream failed.
        const Result<bool> more = co_await stream->readBody(data);
        if (!more) {
            healthy = false; // the NAS broke off: the client sees a cut response
            break;
        }
        if (!*more)
            break;
        // A body that may not be sent is still read to the end so the stream completes.
        if (!bodyAllowed || data.empty())
            continue;
        error_code ec;
        if (chunked) {
            // Each piece becomes one chunk: 4,096 bytes go as "1000\r\n", the data and "\r\n" in
            // one gathered write.
            const std::string size = hex(data.size()) + "\r\n";
            const std::array<asio::const_buffer, 3> parts{asio::buffer(size), asio::buffer(data), asio::buffer("\r\n", 2)};
            co_await asio::async_write(exchange.socket, parts, onError(ec));
        } else {
            co_await asio::async_write(exchange.socket, asio::buffer(data), onError(ec));
        }
        sent += data.size();
        healthy = !ec;
    }
    if (healthy && chunked)
        healthy = co_await writeAll(exchange.socket, "0\r\n\r\n");
    // A body shorter or longer than its Content-Length would leave the client misframing what
    // follows, so the exchange counts as failed and the connection closes.
    if (healthy && bodyAllowed && length && sent != *length)
        healthy = false;
    if (!healthy)
        stream->cancel();
    // Joined on every path; an upload still running is cut here and makes the connection unusable.
    const bool complete = co_await joinPump(exchange.socket, pump);
    co_return healthy && keepAlive && complete;
}

} // namespace ksv
