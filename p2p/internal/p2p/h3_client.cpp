/*
 * An HTTP/3 client over QUIC that runs on an already bound UDP socket and accepts the peer only if
 * its certificate passes the pin check. `dial` runs `start` and `handshake` on the socket's strand
 * while the caller blocks. `start` builds the ngtcp2 connection and the GnuTLS session, then
 * spawns a read loop and a timer loop. Datagrams go through `onDatagram` into ngtcp2, whose
 * callbacks in `Glue` fill each H3Stream's state and wake the coroutines waiting on it; outgoing
 * data leaves through `flush` and `send`. Every member is touched only on the strand, the first
 * failure is kept in `_failure`, and `close` waits until both loops have ended.
 */
#include "internal/p2p/h3_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <charconv>
#include <cstring>
#include <future>

namespace ksv {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using SteadyTime = std::chrono::steady_clock::time_point;

// TLS 1.3 only, as QUIC requires.
constexpr char tlsPriority[] = "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:"
                               "+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM:-GROUP-ALL:+GROUP-SECP256R1:"
                               "+GROUP-X25519:+GROUP-SECP384R1:+GROUP-SECP521R1";

// Flow-control windows: wide enough for a fast path, narrow enough that a
// local reader that stalls makes the NAS wait instead of filling memory.
constexpr std::uint64_t streamWindow = 2 << 20;
// 2 << 20 is 2 MiB of credit per stream at the start, and 8 << 20 is 8 MiB for the connection; the
// maximum windows cap how far ngtcp2 may widen each of them as it tunes flow control.
constexpr std::uint64_t connectionWindow = 8 << 20;
constexpr std::uint64_t maxStreamWindow = 8 << 20;
constexpr std::uint64_t maxConnectionWindow = 16 << 20;
// A path across the internet loses packets at random; a loss-based
// controller (the default, CUBIC) takes each as congestion and, at 0.1 % loss
// over 20 ms, sends at a twentieth of what TCP with BBR does on the same path.
// BBR v2 rather than v1: v1 holds at most twice the smallest round trip's
// worth in flight, and where acknowledgements come in batches (a busy peer
// reading many datagrams per turn) the smallest round trip is far below the
// usual one, so it waits with a window of a few dozen kilobytes; v2 allows
// for such batches.
constexpr ngtcp2_cc_algo congestionControl = NGTCP2_CC_ALGO_BBR2;
// Packets per write pass beyond the congestion controller's burst; its
// pacing spreads the rest over time through the timer.
constexpr std::size_t maxPacketsPerFlush = 256;
// Receive batches taken before answering (acknowledgements batch up) and
// before other handlers of the loop get their turn. What arrived in one wake
// goes to the local client in one write: more rounds make fewer, larger
// writes, while a wake stays short enough that acknowledgements keep pace.
constexpr int receiveRoundsPerWake = 4;
// Both connection IDs get 18 random bytes, within QUIC's limit of 20.
constexpr std::size_t cidLength = 18;

// Every QUIC library failure becomes kind `other`, with the step that failed and ngtcp2's own text
// for the code.
Error quicError(std::string_view what, int liberr)
{
    return Error(ErrorKind::other, "p2p: quic: " + std::string(what) + ": " + ngtcp2_strerror(liberr));
}

// A view of the endpoint's socket address, not a copy, so it is valid only while that endpoint
// lives; the const_cast exists only because ngtcp2_addr holds a non-const pointer.
ngtcp2_addr addrOf(const udp::endpoint &endpoint)
{
    return {const_cast<ngtcp2_sockaddr *>(reinterpret_cast<const ngtcp2_sockaddr *>(endpoint.data())),
            static_cast<ngtcp2_socklen>(endpoint.size())};
}

} // namespace

// The client's own callbacks of ngtcp2, GnuTLS and nghttp3 (the shared ones
// are Http3OverQuic's); each finds its client through the user data pointer.
struct H3Client::Glue {
    // `start` stores the user data as an Http3OverQuic pointer, so it has to be cast back to that
    // base before going down to H3Client. Casting the void pointer straight to H3Client would be
    // wrong wherever the base does not sit at offset zero.
    static H3Client *client(void *userData) { return static_cast<H3Client *>(static_cast<Http3OverQuic *>(userData)); }

    // GnuTLS calls this during the handshake. The session's pointer is an ngtcp2_crypto_conn_ref
    // whose user data leads back to the client. The peer's chain, as GnuTLS reports it, goes to
    // the pin verifier. A refusal is kept in `_pinFailure`, so that `onDatagram` reports the pin
    // error rather than the generic failure that ngtcp2 returns after the aborted handshake.
    static int verifyPeer(gnutls_session_t session)
    {
        auto *ref = static_cast<ngtcp2_crypto_conn_ref *>(gnutls_session_get_ptr(session));
        H3Client *self = client(ref->user_data);
        unsigned int count = 0;
        const gnutls_datum_t *raw = gnutls_certificate_get_peers(session, &count);
        PeerCertificates certificates;
        // When GnuTLS reports no chain, the verifier gets an empty list and must refuse it by
        // itself.
        for (unsigned int i = 0; raw && i < count; ++i)
            certificates.emplace_back(raw[i].data, raw[i].size);
        const Result<void> verdict = self->_verifier(certificates);
        if (verdict)
            return 0;
        self->_pinFailure = verdict.error();
        return GNUTLS_E_CERTIFICATE_ERROR;
    }

    // Wakes `handshake`, which waits on `_changed` until this flag or a failure appears.
    static int handshakeCompleted(ngtcp2_conn *, void *userData)
    {
        H3Client *self = client(userData);
        self->_handshakeDone = true;
        self->_changed.notify();
        return 0;
    }

    // HTTP/3 can start only once the application receive keys exist; the callbacks for earlier
    // levels do nothing. A failure from `setupHttp3` fails this callback, and ngtcp2 then ends the
    // connection.
    static int recvRxKey(ngtcp2_conn *, ngtcp2_crypto_level level, void *userData)
    {
        if (level != NGTCP2_CRYPTO_LEVEL_APPLICATION)
            return 0;
        return client(userData)->setupHttp3();
    }

    // The peer has raised the bidirectional stream limit, so `open` calls waiting for credit are
    // woken to check again.
    static int extendMaxLocalStreamsBidi(ngtcp2_conn *, std::uint64_t, void *userData)
    {
        client(userData)->_changed.notify();
        return 0;
    }

    // HTTP/3

    static int h3AckedStreamData(nghttp3_conn *, std::int64_t id, std::uint64_t length, void *userData, void *)
    {
        // Pieces handed to nghttp3 are referenced by pointer until the peer acknowledges them, so
        // they are freed only from the front as their whole size gets acknowledged. Example: two
        // handed pieces of 16 KiB each and an acknowledgement of 20 KiB release the first piece,
        // leave 4 KiB counted in `_outAcked`, and keep the second. Released buffers, up to
        // `maxSpares`, go back to `writeBody` so that their capacity is reused.
        H3Stream *const stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        // Clamped, so an acknowledgement larger than the buffered count leaves zero instead of
        // wrapping.
        stream->_outBuffered -= std::min(stream->_outBuffered, length);
        stream->_outAcked += length;
        while (!stream->_outPieces.empty() && stream->_outHanded > 0
               && stream->_outAcked >= stream->_outPieces.front().size()) {
            stream->_outAcked -= stream->_outPieces.front().size();
            if (stream->_spares.size() < H3Stream::maxSpares)
                stream->_spares.push_back(std::move(stream->_outPieces.front()));
            stream->_outPieces.pop_front();
            --stream->_outHanded;
        }
        // Wakes a `writeBody` that waits for `_outBuffered` to drop below `maxUnacknowledged`.
        stream->_event.notify();
        return 0;
    }

    static int h3StreamClose(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        H3Client *self = client(userData);
        H3Stream *const stream = self->findStream(id);
        if (!stream)
            return 0;
        stream->_closed = true;
        // A stream that closes with neither a clean end nor an earlier error is reported with the
        // peer's code in hex; for example, code 256 reads "code 0x100".
        if (!stream->_ended && !stream->_error) {
            char hex[32];
            const auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
            stream->_error = Error(ErrorKind::other,
                                   "p2p: http/3 stream ended early (code 0x" + std::string(hex, end) + ")");
        }
        stream->_event.notify();
        // Only the map's reference is dropped; the holders of the shared H3Stream still read its
        // final state, and waiters were notified before the erase.
        self->_streams.erase(id);
        return 0;
    }

    static int h3RecvData(nghttp3_conn *, std::int64_t id, const std::uint8_t *data, std::size_t length,
                          void *userData, void *)
    {
        // Data for a known stream is buffered, and its flow-control credit is returned only when
        // the reader takes it in `readBody`, so a stalled reader stalls the peer. Data for a
        // stream no longer in the map is discarded and credited at once, so that it cannot hold
        // the stream and connection windows shut.
        if (H3Stream *const stream = client(userData)->findStream(id)) {
            stream->_body.append({data, length});
            stream->_event.notify();
        } else {
            ngtcp2_conn_extend_max_stream_offset(client(userData)->_conn, id, length);
            ngtcp2_conn_extend_max_offset(client(userData)->_conn, length);
        }
        return 0;
    }

    static int h3RecvHeader(nghttp3_conn *, std::int64_t id, std::int32_t, nghttp3_rcbuf *name,
                            nghttp3_rcbuf *value, std::uint8_t, void *userData, void *)
    {
        H3Stream *const stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        const std::string_view key = viewOf(name);
        const std::string_view text = viewOf(value);
        // A status that fails to parse stays 0. Pseudo-headers other than `:status` are dropped.
        if (key == ":status") {
            int status = 0;
            std::from_chars(text.data(), text.data() + text.size(), status);
            stream->_building.status = status;
        } else if (!key.starts_with(':')) {
            stream->_building.fields.push_back({std::string(key), std::string(text)});
        }
        return 0;
    }

    static int h3EndHeaders(nghttp3_conn *, std::int64_t id, int, void *userData, void *)
    {
        H3Stream *const stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        // Only the first final response becomes the head: 1xx blocks fall below 200, and a trailer
        // block has no `:status`, so it keeps 0. `_building` is cleared after every block either
        // way.
        if (stream->_building.status >= 200 && !stream->_head) {
            stream->_head = std::move(stream->_building);
            stream->_event.notify();
        }
        stream->_building = {};
        return 0;
    }

    static int h3EndStream(nghttp3_conn *, std::int64_t id, void *userData, void *)
    {
        if (H3Stream *const stream = client(userData)->findStream(id)) {
            stream->_ended = true;
            stream->_event.notify();
        }
        return 0;
    }

    static nghttp3_ssize readRequestBody(nghttp3_conn *, std::int64_t id, nghttp3_vec *vec, std::size_t count,
                                         std::uint32_t *flags, void *userData, void *)
    {
        H3Stream *const stream = client(userData)->findStream(id);
        // With the stream gone, the body is ended with no data, so nghttp3 does not keep asking
        // for it.
        if (!stream) {
            *flags |= NGHTTP3_DATA_FLAG_EOF;
            return 0;
        }
        std::size_t filled = 0;
        // Hands out the pieces not yet handed as pointers into `_outPieces`; they stay in place
        // until `h3AckedStreamData` frees them, which keeps those pointers valid while nghttp3
        // sends.
        while (filled < count && stream->_outHanded < stream->_outPieces.size()) {
            std::string &piece = stream->_outPieces[stream->_outHanded++];
            vec[filled].base = reinterpret_cast<std::uint8_t *>(piece.data());
            vec[filled].len = piece.size();
            ++filled;
        }
        // End of body is signalled only once `finishBody` has run and every piece has been handed
        // out. With nothing to give, WOULDBLOCK parks the stream until `resume` is called again
        // from `writeBody` or `finishBody`.
        if (stream->_outFinished && stream->_outHanded == stream->_outPieces.size())
            *flags |= NGHTTP3_DATA_FLAG_EOF;
        else if (filled == 0)
            return NGHTTP3_ERR_WOULDBLOCK;
        return static_cast<nghttp3_ssize>(filled);
    }
};

// --- H3Stream

H3Stream::H3Stream(std::shared_ptr<H3Client> client, std::int64_t id)
    : _client(std::move(client)), _id(id), _event(_client->strand()), _body(_client->_bodyBlocks)
{
}

// Back-pressure: the limit is checked before appending, so a single piece may push `_outBuffered`
// past `maxUnacknowledged`. The piece is moved in, and the caller's string is then refilled with a
// spare buffer, if one exists, for the next write. An empty piece succeeds without queuing
// anything.
asio::awaitable<Result<void>> H3Stream::writeBody(std::string &piece)
{
    while (!_error && !_closed && _outBuffered >= maxUnacknowledged)
        co_await _event.wait();
    if (_error)
        co_return Result<void>(*_error);
    if (_closed || _outFinished)
        co_return Result<void>(Error(ErrorKind::other, "p2p: request stream closed"));
    if (!piece.empty()) {
        _outBuffered += piece.size();
        _outPieces.push_back(std::move(piece));
        piece.clear();
        if (!_spares.empty()) {
            piece.swap(_spares.back());
            _spares.pop_back();
        }
        _client->resume(_id);
    }
    co_return Result<void>();
}

// Does nothing after close or error; it otherwise lets `readRequestBody` signal the end once all
// pieces are handed out.
void H3Stream::finishBody()
{
    if (_outFinished || _closed || _error)
        return;
    _outFinished = true;
    _client->resume(_id);
}

// Waits for the final response head or for the stream to end without one, and returns a copy, so
// the stored head stays available.
asio::awaitable<Result<H3ResponseHead>> H3Stream::response()
{
    while (!_head && !_error && !_closed)
        co_await _event.wait();
    if (_head)
        co_return Result<H3ResponseHead>(H3ResponseHead(*_head));
    co_return Result<H3ResponseHead>(_error ? Error(*_error) : Error(ErrorKind::other, "p2p: no response"));
}

// Buffered data is drained before the end or an error is reported: true means `piece` holds data,
// false means a clean end. Each piece taken returns its size as flow-control credit through
// `consumed`.
asio::awaitable<Result<bool>> H3Stream::readBody(std::string &piece)
{
    while (_body.empty() && !_ended && !_error && !_closed)
        co_await _event.wait();
    _body.popFront(piece);
    if (!piece.empty()) {
        _client->consumed(_id, piece.size());
        co_return Result<bool>(true);
    }
    if (_ended)
        co_return Result<bool>(false);
    co_return Result<bool>(_error ? Error(*_error) : Error(ErrorKind::other, "p2p: stream closed"));
}

// The local error is set first, so later reads and writes fail with it; the QUIC stream is then
// shut with the HTTP/3 request-cancelled code. A second call, or a call after close, does nothing.
void H3Stream::cancel()
{
    if (_closed || _error)
        return;
    _error = Error(ErrorKind::other, "p2p: request cancelled");
    _client->cancel(_id);
    _event.notify();
}

// --- H3Client

H3Client::H3Client(UdpSocket &socket, std::string pin, DialTimings timings)
    : _strand(socket.strand()), _socket(socket.socket()), _verifier(pinVerifier(std::move(pin))),
      _timings(timings), _receiver(_socket.native_handle()), _sender(_socket.native_handle()),
      _timer(_strand, SteadyTime::max()), _changed(_strand)
{
}

H3Client::~H3Client() = default;

// The caller blocks until the handshake has finished or the limit's I/O deadline has passed. On
// failure, `close` stops both loops before the error is returned, so nothing stays running.
Result<std::shared_ptr<H3Client>> H3Client::dial(const TimeLimit &limit, UdpSocket &socket, const udp::endpoint &nas,
                                                 std::string pin, const DialTimings &timings)
{
    std::shared_ptr<H3Client> client(new H3Client(socket, std::move(pin), timings));
    const Result<void> ready =
        Runtime::runBlocking(socket.strand(), startAndHandshake(client, nas, limit.ioDeadline()));
    if (!ready) {
        client->close();
        return ready.error();
    }
    return client;
}

// The client is taken by value, so it lives for the whole coroutine even if the caller drops its
// reference.
asio::awaitable<Result<void>> H3Client::startAndHandshake(std::shared_ptr<H3Client> client, udp::endpoint nas,
                                                         SteadyTime deadline)
{
    const Result<void> started = client->start(nas);
    if (!started)
        co_return started;
    co_return co_await client->handshake(deadline);
}

Result<void> H3Client::start(const udp::endpoint &nas)
{
    boost::system::error_code ec;
    _local = _socket.local_endpoint(ec);
    if (ec)
        return Error(ErrorKind::other, "p2p: quic: socket: " + ec.message());
    _remote = nas;
    if (_local.protocol() == udp::v6() && nas.address().is_v4())
        _remote = udp::endpoint(asio::ip::make_address_v6(asio::ip::v4_mapped, nas.address().to_v4()), nas.port());

    ngtcp2_cid dcid{};
    ngtcp2_cid scid{};
    dcid.datalen = scid.datalen = cidLength;
    fillRandom(dcid.data, cidLength);
    fillRandom(scid.data, cidLength);
    const ngtcp2_path path{addrOf(_local), addrOf(_remote), nullptr};

    ngtcp2_callbacks callbacks{};
    // `bridge` fills the callbacks shared with Http3OverQuic, and the assignments below then add
    // the client's own.
    bridge(callbacks);
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    callbacks.handshake_completed = Glue::handshakeCompleted;
    callbacks.recv_rx_key = Glue::recvRxKey;
    callbacks.extend_max_local_streams_bidi = Glue::extendMaxLocalStreamsBidi;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = timestamp();
    settings.max_window = maxConnectionWindow;
    settings.max_stream_window = maxStreamWindow;
    settings.cc_algo = congestionControl;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = streamWindow;
    params.initial_max_stream_data_uni = streamWindow;
    params.initial_max_data = connectionWindow;
    // The peer may open no request streams toward the client, only its three unidirectional HTTP/3
    // streams.
    params.initial_max_streams_bidi = 0;
    params.initial_max_streams_uni = 3; // the NAS's control and QPACK streams
    params.max_idle_timeout = static_cast<ngtcp2_duration>(_timings.maxIdleTimeout.count());

    int rv = ngtcp2_conn_client_new(&_conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                                    &params, nullptr, static_cast<Http3OverQuic *>(this));
    if (rv != 0) {
        _conn = nullptr;
        return quicError("connection", rv);
    }
    ngtcp2_conn_set_keep_alive_timeout(_conn, static_cast<ngtcp2_duration>(_timings.keepAlivePeriod.count()));

    const auto tlsError = [](int code) {
        return Error(ErrorKind::other, std::string("p2p: quic: tls setup: ") + gnutls_strerror(code));
    };
    // A handle whose allocation failed is reset to null, so later code never takes it for a live
    // object.
    if ((rv = gnutls_certificate_allocate_credentials(&_credentials)) != 0) {
        _credentials = nullptr;
        return tlsError(rv);
    }
    // The verify function belongs to the credentials, so every handshake that uses them runs the
    // pin check.
    gnutls_certificate_set_verify_function(_credentials, Glue::verifyPeer);
    if ((rv = gnutls_init(&_session, GNUTLS_CLIENT | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA)) != 0) {
        _session = nullptr;
        return tlsError(rv);
    }
    if ((rv = gnutls_priority_set_direct(_session, tlsPriority, nullptr)) != 0)
        return tlsError(rv);
    if (ngtcp2_crypto_gnutls_configure_client_session(_session) != 0)
        return Error(ErrorKind::other, "p2p: quic: tls setup failed");
    if ((rv = gnutls_credentials_set(_session, GNUTLS_CRD_CERTIFICATE, _credentials)) != 0)
        return tlsError(rv);
    // Exactly one ALPN protocol is offered; `handshake` later confirms that the peer selected it.
    gnutls_datum_t alpn{reinterpret_cast<unsigned char *>(const_cast<char *>(quicAlpn.data())),
                        static_cast<unsigned int>(quicAlpn.size())};
    if ((rv = gnutls_alpn_set_protocols(_session, &alpn, 1, 0)) != 0)
        return tlsError(rv);
    if ((rv = gnutls_server_name_set(_session, GNUTLS_NAME_DNS, quicServerName.data(), quicServerName.size())) != 0)
        return tlsError(rv);
    attachTls();

    // Counted before spawning, so that `close` waits for both loops; each of them calls
    // `loopEnded` on exit.
    _runningLoops += 2;
    asio::co_spawn(_strand, readLoop(), asio::detached);
    asio::co_spawn(_strand, timerLoop(), asio::detached);
    return {};
}

// `flush` sends the first flight, and `armTimer` schedules its retransmission. The loop wakes on
// every notification of `_changed` and gives up when `waitUntil` reports the deadline. Success
// further needs the peer to have selected the offered ALPN and HTTP/3 to have started from
// `recvRxKey`.
asio::awaitable<Result<void>> H3Client::handshake(SteadyTime deadline)
{
    flush();
    armTimer();
    while (!_handshakeDone && !_failure) {
        const bool notified = co_await _changed.waitUntil(deadline); // apart from the if: GCC 12
        if (!notified)
            break;
    }
    if (_failure)
        co_return Result<void>(Error(*_failure));
    if (!_handshakeDone)
        co_return Result<void>(Error(ErrorKind::timeLimit, "p2p: quic: handshake did not complete in time"));
    gnutls_datum_t selected{};
    if (gnutls_alpn_get_selected_protocol(_session, &selected) != 0
        || std::string_view(reinterpret_cast<const char *>(selected.data), selected.size) != quicAlpn)
        co_return Result<void>(Error(ErrorKind::other, "p2p: quic: the peer did not agree to h3"));
    if (!_h3)
        co_return Result<void>(Error(ErrorKind::other, "p2p: http/3 did not start"));
    co_return Result<void>();
}

int H3Client::setupHttp3()
{
    if (_h3)
        return 0;
    // HTTP/3 needs three local unidirectional streams (control and the two QPACK streams); with
    // fewer allowed by the peer, setup fails. Repeated calls return at once once `_h3` exists.
    if (ngtcp2_conn_get_streams_uni_left(_conn) < 3)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    nghttp3_callbacks callbacks{};
    bridge(callbacks);
    callbacks.acked_stream_data = Glue::h3AckedStreamData;
    callbacks.stream_close = Glue::h3StreamClose;
    callbacks.recv_data = Glue::h3RecvData;
    callbacks.recv_header = Glue::h3RecvHeader;
    callbacks.end_headers = Glue::h3EndHeaders;
    callbacks.end_stream = Glue::h3EndStream;
    nghttp3_settings settings;
    nghttp3_settings_default(&settings);
    if (nghttp3_conn_client_new(&_h3, &callbacks, &settings, nghttp3_mem_default(), static_cast<Http3OverQuic *>(this))
        != 0) {
        _h3 = nullptr;
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    return openHttp3Streams();
}

asio::awaitable<void> H3Client::readLoop()
{
    // `keep` holds the client alive while the loop is suspended.
    const auto keep = shared_from_this();
    const auto onDatagram = [this](std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t length) {
        this->onDatagram(datagram, from, length);
    };
    while (!_closed) {
        // A zero-byte peek, not `async_wait`: Asio first tries the peek at
        // once and otherwise leaves the socket's epoll registration alone,
        // where a wait changes it with a system call every time.
        boost::system::error_code ec;
        co_await _socket.async_receive(asio::mutable_buffer(), udp::socket::message_peek,
                                       asio::redirect_error(asio::use_awaitable, ec));
        // Cancelling the socket in `shutdownOnStrand` ends the wait with `operation_aborted`, and
        // this exits the loop.
        if (_closed || ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
            break;
        // At most four batches are read per wake, then one `serve` sends the acknowledgements and
        // the data they release.
        for (int round = 0; round < receiveRoundsPerWake && !_closed; ++round) {
            // A round that emptied the socket ends the wake: the peer's
            // acknowledgement goes now rather than after a call that finds nothing.
            if (_receiver.receive(onDatagram) < DatagramReceiver::batch)
                break;
        }
        serve();
    }
    loopEnded();
}

// The timer rests at the far future, and `armTimer` only ever moves it earlier. Moving it cancels
// the pending wait, and the error then just restarts the wait at the new expiry; after a real ring
// the timer is reset to the far future, so the next `armTimer` always sets it.
asio::awaitable<void> H3Client::timerLoop()
{
    const auto keep = shared_from_this();
    while (!_closed) {
        boost::system::error_code ec;
        co_await _timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (_closed)
            break;
        if (ec)
            continue; // moved to an earlier expiry
        _timer.expires_at(SteadyTime::max());
        serve();
    }
    loopEnded();
}

// Packets are fed in with the sender's address as the remote end of the path. Nothing is read once
// a failure is recorded.
void H3Client::onDatagram(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength)
{
    if (!_conn || _failure)
        return;
    // Late punch probes share the socket; they are no QUIC packets.
    static constexpr std::string_view punchMagic = "KSV1|";
    if (datagram.size() >= punchMagic.size()
        && std::memcmp(datagram.data(), punchMagic.data(), punchMagic.size()) == 0)
        return;
    const ngtcp2_path path{addrOf(_local), {const_cast<ngtcp2_sockaddr *>(from), fromLength}, nullptr};
    const ngtcp2_pkt_info info{};
    const int rv = ngtcp2_conn_read_pkt(_conn, &path, &info, datagram.data(), datagram.size(), timestamp());
    if (rv == 0)
        return;
    // The peer closed the connection, and in the draining period no close may be sent back. A pin
    // refusal, if it caused the close, is reported in place of the peer's code.
    if (rv == NGTCP2_ERR_DRAINING) {
        ngtcp2_connection_close_error closing;
        ngtcp2_conn_get_connection_close_error(_conn, &closing);
        char hex[32];
        const auto end = std::to_chars(hex, hex + sizeof hex, closing.error_code, 16).ptr;
        fail(_pinFailure ? *_pinFailure
                         : Error(ErrorKind::other,
                                 "p2p: quic: closed by the peer (code 0x" + std::string(hex, end) + ")"),
             false);
        return;
    }
    // A pin or HTTP/3 failure that made the read fail is named ahead of the generic error. For
    // DROP_CONN no close packet is sent.
    if (_pinFailure) {
        fail(*_pinFailure, true, rv);
        return;
    }
    if (_h3Failure) {
        fail(Error(ErrorKind::other, std::string("p2p: http/3: ") + nghttp3_strerror(_h3Failure)), true, rv);
        return;
    }
    fail(quicError("receive", rv), rv != NGTCP2_ERR_DROP_CONN, rv);
}

void H3Client::flush()
{
    if (!_conn || _closed || _failure)
        return;
    if (ngtcp2_conn_is_in_closing_period(_conn) || ngtcp2_conn_is_in_draining_period(_conn))
        return;
    // Packets per pass equal the send quantum divided by the path's payload size, clamped to 1
    // through 256; for example, a 64 KiB quantum over a 1452-byte payload gives 45 packets.
    const std::size_t packetLimit = std::clamp<std::size_t>(
        ngtcp2_conn_get_send_quantum(_conn) / ngtcp2_conn_get_path_max_tx_udp_payload_size(_conn), 1,
        maxPacketsPerFlush);
    const WriteFailure failure = writePackets(_tx, packetLimit, std::bind_front(&H3Client::send, this));
    if (failure.http3Error)
        fail(Error(ErrorKind::other, std::string("p2p: http/3: ") + nghttp3_strerror(failure.http3Error)), true,
             failure.liberr);
    else if (failure.liberr)
        fail(quicError("send", failure.liberr), true, failure.liberr);
}

// After a timer error the connection has failed, so nothing more is flushed. An idle timeout fails
// without sending a close, since the peer is taken to be gone.
void H3Client::serve()
{
    // The timer only ever moves earlier, so it may ring before the
    // connection's expiry, which has moved later since.
    if (_conn && !_closed && !_failure && ngtcp2_conn_get_expiry(_conn) <= timestamp()) {
        const int rv = ngtcp2_conn_handle_expiry(_conn, timestamp());
        if (rv == NGTCP2_ERR_IDLE_CLOSE)
            fail(Error(ErrorKind::other, "p2p: quic: idle timeout"), false);
        else if (rv != 0)
            fail(quicError("timer", rv), true, rv);
        if (rv != 0)
            return;
    }
    flush();
    armTimer();
}

// At most one `serve` is queued at a time, so many `resume` or `consumed` calls in one turn lead
// to a single flush. The flag is cleared before `serve` runs, so that `serve` may queue another
// one.
void H3Client::serveSoon()
{
    if (_serveQueued)
        return;
    _serveQueued = true;
    asio::post(_strand, [self = shared_from_this()] {
        self->_serveQueued = false;
        self->serve();
    });
}

void H3Client::armTimer()
{
    if (!_conn || _closed || _failure)
        return;
    // The expiry is read as steady-clock nanoseconds, the same scale the timestamps passed to
    // ngtcp2 use; UINT64_MAX means that nothing is due.
    const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(_conn);
    // Due already (more to send as soon as pacing allows): a turn of the
    // loop, not the timer, each setting of which is a system call.
    if (expiry <= timestamp()) {
        serveSoon();
        return;
    }
    const SteadyTime at = expiry == UINT64_MAX ? SteadyTime::max()
                                               : SteadyTime(std::chrono::nanoseconds(static_cast<std::int64_t>(expiry)));
    // Moving a pending timer cancels and restarts its wait; a later expiry
    // is left for the timer to find when it rings.
    if (at < _timer.expiry())
        _timer.expires_at(at);
}

// Only the first failure is kept. `closing` sends a CONNECTION_CLOSE carrying `liberr`. Streams
// are failed and waiters on `_changed` are woken, but `_closed` stays false, so the loops run on
// until `close`.
void H3Client::fail(Error error, bool closing, int liberr)
{
    if (_failure)
        return;
    if (closing && _conn)
        sendClose(_tx, liberr, std::bind_front(&H3Client::send, this));
    _failure = std::move(error);
    failStreams(*_failure);
    _changed.notify();
}

// Every packet goes to `_remote`, the address fixed in `start`, and never to a datagram's sender.
void H3Client::send(std::span<const std::uint8_t> packets, std::size_t segmentSize)
{
    _sender.send(packets, segmentSize, reinterpret_cast<const sockaddr *>(_remote.data()),
                 static_cast<socklen_t>(_remote.size()));
}

// The map is moved out first, so `_streams` is empty from the start and `findStream` finds none of
// them. A stream that already ended cleanly keeps no error, so its reader still drains the body
// and gets false.
void H3Client::failStreams(const Error &error)
{
    auto streams = std::move(_streams);
    _streams.clear();
    for (auto &[id, stream] : streams) {
        if (!stream->_error && !stream->_ended)
            stream->_error = error;
        stream->_closed = true;
        stream->_event.notify();
    }
}

// Waits for stream credit from the peer, which `extendMaxLocalStreamsBidi` signals.
asio::awaitable<Result<std::shared_ptr<H3Stream>>> H3Client::open(H3RequestHead head, bool withBody)
{
    while (!_closed && !_failure && _h3 && ngtcp2_conn_get_streams_bidi_left(_conn) == 0)
        co_await _changed.wait();
    if (_failure)
        co_return Result<std::shared_ptr<H3Stream>>(Error(*_failure));
    if (_closed || !_h3)
        co_return Result<std::shared_ptr<H3Stream>>(Error(ErrorKind::other, "p2p: connection closed"));
    std::int64_t id = 0;
    int rv = ngtcp2_conn_open_bidi_stream(_conn, &id, nullptr);
    if (rv != 0)
        co_return Result<std::shared_ptr<H3Stream>>(quicError("open stream", rv));
    auto stream = std::make_shared<H3Stream>(shared_from_this(), id);

    std::vector<nghttp3_nv> fields;
    // Four pseudo-headers come before the caller's fields, hence the reservation of four extra
    // slots.
    fields.reserve(head.fields.size() + 4);
    fields.push_back(field(":method", head.method));
    fields.push_back(field(":scheme", "https"));
    fields.push_back(field(":authority", quicServerName));
    fields.push_back(field(":path", head.path));
    for (const HttpField &item : head.fields)
        fields.push_back(field(item.name, item.value));
    const nghttp3_data_reader reader{Glue::readRequestBody};
    // The stream is registered before the request is submitted, so callbacks from that point on
    // find it. If the submission fails, it is removed and its QUIC stream is shut. Without a body,
    // the request ends with its headers.
    _streams.emplace(id, stream);
    rv = nghttp3_conn_submit_request(_h3, id, fields.data(), fields.size(), withBody ? &reader : nullptr,
                                     stream.get());
    if (rv != 0) {
        _streams.erase(id);
        ngtcp2_conn_shutdown_stream(_conn, id, NGHTTP3_H3_REQUEST_CANCELLED);
        co_return Result<std::shared_ptr<H3Stream>>(
            Error(ErrorKind::other, std::string("p2p: http/3: request: ") + nghttp3_strerror(rv)));
    }
    // Sends the headers now rather than at the next timer or receive.
    flush();
    armTimer();
    co_return Result<std::shared_ptr<H3Stream>>(std::move(stream));
}

// Returns null for ids not in the map; the callbacks then ignore the event.
H3Stream *H3Client::findStream(std::int64_t id) const
{
    const auto found = _streams.find(id);
    return found == _streams.end() ? nullptr : found->second.get();
}

void H3Client::resume(std::int64_t id)
{
    if (!_h3 || _closed || _failure)
        return;
    // Lets nghttp3 pull the body again after it got WOULDBLOCK; sending waits for the queued
    // `serve`, so several writes share one flush.
    nghttp3_conn_resume_stream(_h3, id);
    serveSoon();
}

// Returns the bytes the reader took as credit on both the stream and the connection, which lets
// the peer send that much more.
void H3Client::consumed(std::int64_t id, std::size_t bytes)
{
    if (!_conn || _closed || _failure)
        return;
    ngtcp2_conn_extend_max_stream_offset(_conn, id, bytes);
    ngtcp2_conn_extend_max_offset(_conn, bytes);
    serveSoon();
}

// Shuts the stream in both directions and flushes at once, so the peer learns of it now.
void H3Client::cancel(std::int64_t id)
{
    if (!_conn || _closed || _failure)
        return;
    ngtcp2_conn_shutdown_stream(_conn, id, NGHTTP3_H3_REQUEST_CANCELLED);
    flush();
    armTimer();
}

// Blocks until both loops have ended. The promise lives in this frame, which the wait keeps alive
// until the promise is set. It must not be called on the strand's thread, since the wait would
// block the loops it waits for. A second call finds no loops running and returns at once.
void H3Client::close()
{
    std::promise<void> ended;
    auto future = ended.get_future();
    asio::dispatch(_strand, [this, &ended] {
        shutdownOnStrand();
        if (_runningLoops == 0)
            ended.set_value();
        else
            _onLoopsEnded.push_back([&ended] { ended.set_value(); });
    });
    future.wait();
}

void H3Client::shutdownOnStrand()
{
    if (_closed)
        return;
    // Sends a close with application error 0 unless a failure already sent its own close or needs
    // none.
    if (_conn && !_failure) {
        ngtcp2_connection_close_error closing;
        ngtcp2_connection_close_error_default(&closing);
        ngtcp2_connection_close_error_set_application_error(&closing, 0, nullptr, 0);
        sendClose(_tx, closing, std::bind_front(&H3Client::send, this));
    }
    _closed = true;
    failStreams(Error(ErrorKind::other, "p2p: connection closed"));
    _changed.notify();
    // Cancelling the timer and the socket wakes both loops, which then see `_closed` and exit.
    _timer.cancel();
    boost::system::error_code ec;
    _socket.cancel(ec);
}

// The last loop to end runs the waiters of `close`. The list is moved out first, so the waiters
// run from their own copy.
void H3Client::loopEnded()
{
    if (--_runningLoops > 0)
        return;
    auto waiting = std::move(_onLoopsEnded);
    _onLoopsEnded.clear();
    for (auto &notify : waiting)
        notify();
}

} // namespace ksv
