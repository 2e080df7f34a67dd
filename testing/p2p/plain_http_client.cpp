#include "p2p/plain_http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cctype>
#include <limits>

namespace ksv::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Compares byte by byte through std::tolower; the cast to unsigned char keeps bytes above 127
    // from becoming negative arguments.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> PlainHttpResponse::header(std::string_view name) const
{
    // Headers are kept in arrival order, so a repeated name yields its first value.
    for (const auto &[key, value] : headers) {
        if (equalsNoCase(key, name))
            return value;
    }
    return std::nullopt;
}

struct PlainHttpClient::Connection {
    asio::io_context context;
    tcp::socket socket{context};
    beast::flat_buffer buffer;
    // Cleared by a failed connect, a failed write or a closing response; request and upload send
    // nothing while it is false.
    bool open = false;

    std::optional<PlainHttpResponse> readResponse(bool head, const Sink &sink)
    {
        // buffer_body lets the parser write the body straight into memory pointed at for each
        // read, instead of growing a string.
        http::response_parser<http::buffer_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // Boost 1.74 refuses every length under none
        // For HEAD the parser expects no body even when the response gives a Content-Length.
        parser.skip(head);
        boost::system::error_code ec;
        http::read_header(socket, buffer, parser, ec);
        if (ec)
            return std::nullopt;
        PlainHttpResponse response;
        response.status = static_cast<int>(parser.get().result_int());
        for (const auto &field : parser.get())
            response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        response.chunked = parser.chunked();
        // 256 KiB per read; each pass points the body at the whole piece again, and the parser
        // shrinks `size` by what it stored.
        std::vector<char> piece(256 * 1024);
        while (!parser.is_done()) {
            parser.get().body().data = piece.data();
            parser.get().body().size = piece.size();
            http::read(socket, buffer, parser, ec);
            // need_buffer only means the piece filled before the message ended; the loop hands
            // over what it got and reads on.
            if (ec == http::error::need_buffer)
                ec = {};
            if (ec)
                return std::nullopt;
            // E.g. a piece of 262144 bytes left with size 12 means 262132 body bytes arrived this
            // pass.
            const std::size_t got = piece.size() - parser.get().body().size;
            response.bodyBytes += got;
            // bodyBytes counts in both cases, so it gives the body length even when `body` stays
            // empty.
            if (sink)
                sink(std::string_view(piece.data(), got));
            else
                response.body.append(piece.data(), got);
        }
        // Read once the body is done; a closing response leaves the client unusable for further
        // requests.
        response.keepAlive = parser.get().keep_alive();
        if (!response.keepAlive)
            open = false;
        return response;
    }
};

PlainHttpClient::PlainHttpClient(std::uint16_t port) : _connection(std::make_unique<Connection>())
{
    boost::system::error_code ec;
    _connection->buffer.reserve(256 * 1024); // Beast reads what fits: without room, 512 bytes a call
    _connection->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // A refused connection does not throw: connected() reports it and each later call returns
    // nullopt.
    _connection->open = !ec;
}

PlainHttpClient::~PlainHttpClient() = default;
PlainHttpClient::PlainHttpClient(PlainHttpClient &&) noexcept = default;
PlainHttpClient &PlainHttpClient::operator=(PlainHttpClient &&) noexcept = default;

bool PlainHttpClient::connected() const
{
    return _connection->open;
}

std::optional<PlainHttpResponse> PlainHttpClient::request(const std::string &method, const std::string &target,
                                                          const Headers &headers, const std::string &body,
                                                          const Sink &sink)
{
    if (!_connection->open)
        return std::nullopt;
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    // Host is set before the caller's headers, which are inserted rather than set, so a caller's
    // Host adds a second field.
    request.set(http::field::host, "127.0.0.1");
    for (const auto &[name, value] : headers)
        request.insert(name, value);
    // prepare_payload sets Content-Length, 0 for an empty body; POST and PUT always get one, other
    // methods only when there is a body.
    if (!body.empty() || method == "POST" || method == "PUT") {
        request.body() = body;
        request.prepare_payload();
    }
    boost::system::error_code ec;
    http::write(_connection->socket, request, ec);
    if (ec) {
        _connection->open = false;
        return std::nullopt;
    }
    return _connection->readResponse(method == "HEAD", sink);
}

std::optional<PlainHttpResponse> PlainHttpClient::upload(const std::string &target, std::size_t pieces,
                                                         std::size_t pieceSize,
                                                         const std::function<char(std::uint64_t offset)> &byteAt)
{
    if (!_connection->open)
        return std::nullopt;
    // The head is written by hand so the body can be made and sent one piece at a time with
    // chunked framing; with no Connection header, HTTP/1.1 keeps the connection open.
    std::string head = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    boost::system::error_code ec;
    asio::write(_connection->socket, asio::buffer(head), ec);
    std::string piece(pieceSize, '\0');
    for (std::size_t i = 0; i < pieces && !ec; ++i) {
        for (std::size_t j = 0; j < pieceSize; ++j)
            piece[j] = byteAt(static_cast<std::uint64_t>(i) * pieceSize + j);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", pieceSize);
        asio::write(_connection->socket, asio::buffer(std::string(size) + piece + "\r\n"), ec);
    }
    // The zero-length chunk with an empty trailer ends the body; it is sent only if every chunk
    // went out.
    if (!ec)
        asio::write(_connection->socket, asio::buffer(std::string("0\r\n\r\n")), ec);
    if (ec) {
        _connection->open = false;
        return std::nullopt;
    }
    // No sink here, so the server's answer body is kept in the response.
    return _connection->readResponse(false, {});
}

} // namespace ksv::testing
