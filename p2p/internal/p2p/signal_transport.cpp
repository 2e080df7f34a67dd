/*
 * Performs the signalling service's network exchanges as Boost.Asio coroutines, each run on a
 * fresh strand through Runtime::runBlocking. request sends one HTTP/1.1 request and returns only
 * the response status; readAnswerStream opens one WebSocket and reads messages until one yields a
 * sealed answer. Both share one connect path: resolve the host and open TCP under the deadline,
 * then for https set SNI, check the certificate's host name and handshake with a TLS context the
 * transport creates once and reuses. Failed steps become errors through causeOf.
 */
#include "internal/p2p/signal_transport.h"

#include "internal/p2p/signal_bodies.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

namespace ksv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::system::error_code;
using SteadyTime = std::chrono::steady_clock::time_point;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Makes a co_await store its failure in ec instead of throwing, so later steps can be skipped once
// one has failed.
auto onError(error_code &ec)
{
    return asio::redirect_error(asio::use_awaitable, ec);
}

// The cause of a failed step; a step cut short by the deadline is the time limit.
Error causeOf(const error_code &ec, SteadyTime deadline)
{
    // Any failure at or after the deadline counts as the time limit, whatever its code.
    if (ec == beast::error::timeout || ec == asio::error::timed_out || std::chrono::steady_clock::now() >= deadline)
        return errTimeLimit();
    return Error(ErrorKind::other, ec.message());
}

// Where a step connects: the origin and the resolver of its host name.
struct Peer {
    // Both members refer to the transport's own origin and resolver, so a Peer must not outlive
    // that SignalTransport.
    const SignalOrigin &origin;
    const std::shared_ptr<NameResolver> &resolver;
};

asio::awaitable<error_code> connectTcp(beast::tcp_stream &stream, const Peer &peer, SteadyTime deadline)
{
    // The name is resolved under the same deadline as the connection.
    const auto resolved = co_await resolveBefore(peer.resolver, peer.origin.host, peer.origin.port, deadline);
    if (resolved.error)
        co_return resolved.error;
    error_code ec;
    // The expiry stays on the stream, so the TLS handshake and later reads and writes on it end at
    // the same deadline.
    stream.expires_at(deadline);
    co_await stream.async_connect(resolved.endpoints, onError(ec));
    co_return ec;
}

// Opens the transport of `stream`: TCP, and TLS with the host checked when secure.
asio::awaitable<error_code> connect(beast::tcp_stream &stream, const Peer &peer, SteadyTime deadline)
{
    co_return co_await connectTcp(stream, peer, deadline);
}

asio::awaitable<error_code> connect(TlsStream &stream, const Peer &peer, SteadyTime deadline)
{
    const SignalOrigin &origin = peer.origin;
    error_code ec = co_await connectTcp(beast::get_lowest_layer(stream), peer, deadline);
    if (ec)
        co_return ec;
    // SNI lets the server choose the certificate for this host; a failure maps OpenSSL's queued
    // error into the SSL error category.
    if (!SSL_set_tlsext_host_name(stream.native_handle(), origin.host.c_str()))
        co_return error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
    // verify_peer alone checks the chain; this also requires the certificate to name the host.
    stream.set_verify_callback(asio::ssl::host_name_verification(origin.host));
    co_await stream.async_handshake(asio::ssl::stream_base::client, onError(ec));
    co_return ec;
}

template <typename Stream>
asio::awaitable<Result<int>> exchange(Stream &stream, Peer peer, http::request<http::string_body> request,
                                      SteadyTime deadline)
{
    // Each later step runs only while ec is clear, so the first failure is the one reported.
    error_code ec = co_await connect(stream, peer, deadline);
    if (!ec)
        co_await http::async_write(stream, request, onError(ec));
    beast::flat_buffer buffer;
    // Only the header is read, leaving the body unread; a 404 comes back as the value 404, not as
    // an error.
    http::response_parser<http::empty_body> parser;
    if (!ec)
        co_await http::async_read_header(stream, buffer, parser, onError(ec));
    const Result<int> outcome = ec ? Result<int>(causeOf(ec, deadline)) : Result<int>(parser.get().result_int());
    // The socket is closed on every path, success or failure.
    beast::get_lowest_layer(stream).close();
    co_return outcome;
}

template <typename WebSocket>
asio::awaitable<SignalTransport::StreamAttempt> readStream(WebSocket &ws, Peer peer, std::string target,
                                                            SteadyTime deadline)
{
    SignalTransport::StreamAttempt attempt;
    error_code ec = co_await connect(ws.next_layer(), peer, deadline);
    websocket::response_type response;
    // Status 0 stays when no response arrives; a refused upgrade leaves its status, such as 403,
    // in the response.
    response.result(0u);
    if (!ec)
        co_await ws.async_handshake(response, peer.origin.hostHeader, target, onError(ec));
    if (ec) {
        attempt.status = static_cast<int>(response.result_int());
        attempt.dialError = causeOf(ec, deadline);
        beast::get_lowest_layer(ws).close();
        co_return attempt;
    }
    attempt.status = 101;
    // A message over signalReadLimit (1 MiB) fails the read and ends the attempt without an
    // answer.
    ws.read_message_max(signalReadLimit);
    for (;;) {
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, onError(ec));
        // A failed read, whether a drop or the deadline, ends the stream with no answer and no
        // dialError.
        if (ec)
            break;
        // Every message counts, skipped ones such as "pong" and the one carrying the answer alike.
        ++attempt.messagesRead;
        if (auto sealed = sealedAnswerFromMessage(beast::buffers_to_string(buffer.data()))) {
            attempt.sealedAnswer = std::move(sealed);
            break;
        }
    }
    beast::get_lowest_layer(ws).close();
    co_return attempt;
}

template <typename T>
asio::awaitable<Result<T>> asResult(asio::awaitable<T> task)
{
    // Lifts a coroutine's plain value into Result<T>, matching the Result<StreamAttempt> that
    // readAnswerStream assigns.
    co_return Result<T>(co_await std::move(task));
}

} // namespace

SignalTransport::SignalTransport(Runtime &runtime, SignalOrigin origin, std::shared_ptr<NameResolver> resolver)
    : _runtime(runtime), _origin(std::move(origin)), _resolver(std::move(resolver))
{
}

SignalTransport::~SignalTransport() = default;

Result<asio::ssl::context *> SignalTransport::tlsContext()
{
    // Created on first https use and kept for later calls on the same transport.
    if (_tls)
        return _tls.get();
    try {
        auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        context->set_default_verify_paths();
        context->set_verify_mode(asio::ssl::verify_peer);
        _tls = std::move(context);
        return _tls.get();
    } catch (const std::exception &cause) {
        // Context setup reports failure by exception, which becomes an error prefixed "tls setup:
        // ".
        return Error(ErrorKind::other, std::string("tls setup: ") + cause.what());
    }
}

Result<int> SignalTransport::request(std::string_view method, const std::string &target,
                                     const std::optional<std::string> &jsonBody, const TimeLimit &limit)
{
    // HTTP/1.1 (the 11), with the origin's path prefix before the target: prefix "/base" and
    // target "/x" give "/base/x".
    http::request<http::string_body> request(http::string_to_verb(method), _origin.pathPrefix + target, 11);
    request.set(http::field::host, _origin.hostHeader);
    if (jsonBody) {
        request.set(http::field::content_type, "application/json");
        request.body() = *jsonBody;
    }
    // Sets the length headers from the body; Content-Type was set above only when there is one.
    request.prepare_payload();

    // Each exchange gets its own strand and stream, so no connection carries over into the next
    // request.
    const Strand strand = _runtime.makeStrand();
    const SteadyTime deadline = limit.ioDeadline();
    const Peer peer{_origin, _resolver};
    if (!_origin.secure) {
        beast::tcp_stream stream(strand);
        return Runtime::runBlocking(strand, exchange(stream, peer, std::move(request), deadline));
    }
    auto tls = tlsContext();
    if (!tls)
        return tls.error();
    TlsStream stream(strand, **tls);
    return Runtime::runBlocking(strand, exchange(stream, peer, std::move(request), deadline));
}

SignalTransport::StreamAttempt SignalTransport::readAnswerStream(const std::string &target, const TimeLimit &limit)
{
    const Strand strand = _runtime.makeStrand();
    const SteadyTime deadline = limit.ioDeadline();
    const std::string fullTarget = _origin.pathPrefix + target;
    const Peer peer{_origin, _resolver};
    Result<StreamAttempt> attempt = StreamAttempt{};
    if (!_origin.secure) {
        websocket::stream<beast::tcp_stream> ws(strand);
        attempt = Runtime::runBlocking(strand, asResult(readStream(ws, peer, fullTarget, deadline)));
    } else if (auto tls = tlsContext()) {
        websocket::stream<TlsStream> ws(strand, **tls);
        attempt = Runtime::runBlocking(strand, asResult(readStream(ws, peer, fullTarget, deadline)));
    } else {
        attempt = tls.error();
    }
    if (attempt)
        return *attempt;
    // A TLS setup or run failure still yields a StreamAttempt: status 0, no messages, the error as
    // dialError.
    StreamAttempt failed;
    failed.dialError = attempt.error();
    return failed;
}

} // namespace ksv
