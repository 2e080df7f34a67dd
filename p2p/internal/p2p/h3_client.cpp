#include "internal/p2p/h3_client.h"

#include "internal/p2p/secure_random.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gnutls/gnutls.h>
#include <nghttp3/nghttp3.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <charconv>
#include <cstring>
#include <future>
#include <random>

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
constexpr std::uint64_t connectionWindow = 8 << 20;
constexpr std::uint64_t maxStreamWindow = 8 << 20;
constexpr std::uint64_t maxConnectionWindow = 16 << 20;
constexpr std::size_t maxPacketsPerFlush = 64;
constexpr std::size_t cidLength = 18;

ngtcp2_tstamp timestamp()
{
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void fillRandom(std::uint8_t *dest, std::size_t length)
{
    if (fillSecureRandom({dest, length}))
        return;
    std::random_device device; // the system source failed; still unpredictable enough for ids
    for (std::size_t i = 0; i < length; ++i)
        dest[i] = static_cast<std::uint8_t>(device());
}

Error quicError(std::string_view what, int liberr)
{
    return Error(ErrorKind::other, "p2p: quic: " + std::string(what) + ": " + ngtcp2_strerror(liberr));
}

std::string_view viewOf(const nghttp3_rcbuf *buffer)
{
    const nghttp3_vec vec = nghttp3_rcbuf_get_buf(buffer);
    return {reinterpret_cast<const char *>(vec.base), vec.len};
}

ngtcp2_addr addrOf(const udp::endpoint &endpoint)
{
    return {const_cast<ngtcp2_sockaddr *>(reinterpret_cast<const ngtcp2_sockaddr *>(endpoint.data())),
            static_cast<ngtcp2_socklen>(endpoint.size())};
}

nghttp3_nv field(std::string_view name, std::string_view value)
{
    return {reinterpret_cast<std::uint8_t *>(const_cast<char *>(name.data())),
            reinterpret_cast<std::uint8_t *>(const_cast<char *>(value.data())), name.size(), value.size(),
            NGHTTP3_NV_FLAG_NONE};
}

} // namespace

// The C callbacks of ngtcp2, GnuTLS and nghttp3; each finds its client
// through the user data pointer.
struct H3Client::Glue {
    static H3Client *client(void *userData) { return static_cast<H3Client *>(userData); }

    static ngtcp2_conn *getConn(ngtcp2_crypto_conn_ref *ref) { return client(ref->user_data)->_conn; }

    static int verifyPeer(gnutls_session_t session)
    {
        auto *ref = static_cast<ngtcp2_crypto_conn_ref *>(gnutls_session_get_ptr(session));
        H3Client *self = client(ref->user_data);
        unsigned int count = 0;
        const gnutls_datum_t *raw = gnutls_certificate_get_peers(session, &count);
        PeerCertificates certificates;
        for (unsigned int i = 0; raw && i < count; ++i)
            certificates.emplace_back(raw[i].data, raw[i].size);
        const Result<void> verdict = self->_verifier(certificates);
        if (verdict)
            return 0;
        self->_pinFailure = verdict.error();
        return GNUTLS_E_CERTIFICATE_ERROR;
    }

    static void rand(std::uint8_t *dest, std::size_t length, const ngtcp2_rand_ctx *) { fillRandom(dest, length); }

    static int newConnectionId(ngtcp2_conn *, ngtcp2_cid *cid, std::uint8_t *token, std::size_t length, void *)
    {
        fillRandom(cid->data, length);
        cid->datalen = length;
        fillRandom(token, NGTCP2_STATELESS_RESET_TOKENLEN);
        return 0;
    }

    static int handshakeCompleted(ngtcp2_conn *, void *userData)
    {
        H3Client *self = client(userData);
        self->_handshakeDone = true;
        self->_changed.notify();
        return 0;
    }

    static int recvRxKey(ngtcp2_conn *, ngtcp2_crypto_level level, void *userData)
    {
        if (level != NGTCP2_CRYPTO_LEVEL_APPLICATION)
            return 0;
        return client(userData)->setupHttp3();
    }

    static int recvStreamData(ngtcp2_conn *conn, std::uint32_t flags, std::int64_t id, std::uint64_t,
                              const std::uint8_t *data, std::size_t length, void *userData, void *)
    {
        H3Client *self = client(userData);
        if (!self->_h3)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        const nghttp3_ssize consumed =
            nghttp3_conn_read_stream(self->_h3, id, data, length, (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0);
        if (consumed < 0) {
            self->_h3Failure = static_cast<int>(consumed);
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        // Body bytes are credited when the local reader takes them (consumed()).
        ngtcp2_conn_extend_max_stream_offset(conn, id, static_cast<std::uint64_t>(consumed));
        ngtcp2_conn_extend_max_offset(conn, static_cast<std::uint64_t>(consumed));
        return 0;
    }

    static int ackedStreamDataOffset(ngtcp2_conn *, std::int64_t id, std::uint64_t, std::uint64_t length,
                                     void *userData, void *)
    {
        H3Client *self = client(userData);
        if (self->_h3 && nghttp3_conn_add_ack_offset(self->_h3, id, length) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int streamClose(ngtcp2_conn *, std::uint32_t flags, std::int64_t id, std::uint64_t code, void *userData,
                           void *)
    {
        H3Client *self = client(userData);
        if (!self->_h3)
            return 0;
        if (!(flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
            code = NGHTTP3_H3_NO_ERROR;
        const int rv = nghttp3_conn_close_stream(self->_h3, id, code);
        if (rv != 0 && rv != NGHTTP3_ERR_STREAM_NOT_FOUND)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int streamReset(ngtcp2_conn *, std::int64_t id, std::uint64_t, std::uint64_t, void *userData, void *)
    {
        return shutdownRead(client(userData), id);
    }

    static int streamStopSending(ngtcp2_conn *, std::int64_t id, std::uint64_t, void *userData, void *)
    {
        return shutdownRead(client(userData), id);
    }

    static int shutdownRead(H3Client *self, std::int64_t id)
    {
        if (self->_h3 && nghttp3_conn_shutdown_stream_read(self->_h3, id) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int extendMaxStreamData(ngtcp2_conn *, std::int64_t id, std::uint64_t, void *userData, void *)
    {
        H3Client *self = client(userData);
        if (self->_h3 && nghttp3_conn_unblock_stream(self->_h3, id) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int extendMaxLocalStreamsBidi(ngtcp2_conn *, std::uint64_t, void *userData)
    {
        client(userData)->_changed.notify();
        return 0;
    }

    // HTTP/3

    static int h3AckedStreamData(nghttp3_conn *, std::int64_t id, std::uint64_t length, void *userData, void *)
    {
        const auto stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        stream->_outBuffered -= std::min(stream->_outBuffered, length);
        stream->_outAcked += length;
        while (!stream->_outPieces.empty() && stream->_outHanded > 0
               && stream->_outAcked >= stream->_outPieces.front().size()) {
            stream->_outAcked -= stream->_outPieces.front().size();
            stream->_outPieces.pop_front();
            --stream->_outHanded;
        }
        stream->_event.notify();
        return 0;
    }

    static int h3StreamClose(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        H3Client *self = client(userData);
        const auto stream = self->findStream(id);
        if (!stream)
            return 0;
        stream->_closed = true;
        if (!stream->_ended && !stream->_error) {
            char hex[32];
            const auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
            stream->_error = Error(ErrorKind::other,
                                   "p2p: http/3 stream ended early (code 0x" + std::string(hex, end) + ")");
        }
        stream->_event.notify();
        self->_streams.erase(id);
        return 0;
    }

    static int h3RecvData(nghttp3_conn *, std::int64_t id, const std::uint8_t *data, std::size_t length,
                          void *userData, void *)
    {
        if (const auto stream = client(userData)->findStream(id)) {
            stream->_body.append(reinterpret_cast<const char *>(data), length);
            stream->_event.notify();
        } else {
            ngtcp2_conn_extend_max_stream_offset(client(userData)->_conn, id, length);
            ngtcp2_conn_extend_max_offset(client(userData)->_conn, length);
        }
        return 0;
    }

    static int h3DeferredConsume(nghttp3_conn *, std::int64_t id, std::size_t consumed, void *userData, void *)
    {
        H3Client *self = client(userData);
        ngtcp2_conn_extend_max_stream_offset(self->_conn, id, consumed);
        ngtcp2_conn_extend_max_offset(self->_conn, consumed);
        return 0;
    }

    static int h3RecvHeader(nghttp3_conn *, std::int64_t id, std::int32_t, nghttp3_rcbuf *name,
                            nghttp3_rcbuf *value, std::uint8_t, void *userData, void *)
    {
        const auto stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        const std::string_view key = viewOf(name);
        const std::string_view text = viewOf(value);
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
        const auto stream = client(userData)->findStream(id);
        if (!stream)
            return 0;
        if (stream->_building.status >= 200 && !stream->_head) {
            stream->_head = std::move(stream->_building);
            stream->_event.notify();
        }
        stream->_building = {};
        return 0;
    }

    static int h3EndStream(nghttp3_conn *, std::int64_t id, void *userData, void *)
    {
        if (const auto stream = client(userData)->findStream(id)) {
            stream->_ended = true;
            stream->_event.notify();
        }
        return 0;
    }

    static int h3StopSending(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        if (ngtcp2_conn_shutdown_stream_read(client(userData)->_conn, id, code) != 0)
            return NGHTTP3_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int h3ResetStream(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        if (ngtcp2_conn_shutdown_stream_write(client(userData)->_conn, id, code) != 0)
            return NGHTTP3_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static nghttp3_ssize readRequestBody(nghttp3_conn *, std::int64_t id, nghttp3_vec *vec, std::size_t count,
                                         std::uint32_t *flags, void *userData, void *)
    {
        const auto stream = client(userData)->findStream(id);
        if (!stream) {
            *flags |= NGHTTP3_DATA_FLAG_EOF;
            return 0;
        }
        std::size_t filled = 0;
        while (filled < count && stream->_outHanded < stream->_outPieces.size()) {
            std::string &piece = stream->_outPieces[stream->_outHanded++];
            vec[filled].base = reinterpret_cast<std::uint8_t *>(piece.data());
            vec[filled].len = piece.size();
            ++filled;
        }
        if (stream->_outFinished && stream->_outHanded == stream->_outPieces.size())
            *flags |= NGHTTP3_DATA_FLAG_EOF;
        else if (filled == 0)
            return NGHTTP3_ERR_WOULDBLOCK;
        return static_cast<nghttp3_ssize>(filled);
    }
};

// --- H3Stream

H3Stream::H3Stream(std::shared_ptr<H3Client> client, std::int64_t id)
    : _client(std::move(client)), _id(id), _event(_client->strand())
{
}

asio::awaitable<Result<void>> H3Stream::writeBody(std::string piece)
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
        _client->resume(_id);
    }
    co_return Result<void>();
}

void H3Stream::finishBody()
{
    if (_outFinished || _closed || _error)
        return;
    _outFinished = true;
    _client->resume(_id);
}

asio::awaitable<Result<H3ResponseHead>> H3Stream::response()
{
    while (!_head && !_error && !_closed)
        co_await _event.wait();
    if (_head)
        co_return Result<H3ResponseHead>(H3ResponseHead(*_head));
    co_return Result<H3ResponseHead>(_error ? Error(*_error) : Error(ErrorKind::other, "p2p: no response"));
}

asio::awaitable<Result<std::optional<std::string>>> H3Stream::readBody()
{
    while (_body.empty() && !_ended && !_error && !_closed)
        co_await _event.wait();
    if (!_body.empty()) {
        std::string piece;
        piece.swap(_body);
        _client->consumed(_id, piece.size());
        co_return Result<std::optional<std::string>>(std::optional<std::string>(std::move(piece)));
    }
    if (_ended)
        co_return Result<std::optional<std::string>>(std::optional<std::string>());
    co_return Result<std::optional<std::string>>(_error ? Error(*_error) : Error(ErrorKind::other, "p2p: stream closed"));
}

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
      _timings(timings), _connRef(std::make_unique<ngtcp2_crypto_conn_ref>()), _timer(_strand, SteadyTime::max()),
      _changed(_strand)
{
}

H3Client::~H3Client()
{
    if (_h3)
        nghttp3_conn_del(_h3);
    if (_conn)
        ngtcp2_conn_del(_conn);
    if (_session)
        gnutls_deinit(_session);
    if (_credentials)
        gnutls_certificate_free_credentials(_credentials);
}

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
    callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = Glue::rand;
    callbacks.get_new_connection_id = Glue::newConnectionId;
    callbacks.handshake_completed = Glue::handshakeCompleted;
    callbacks.recv_rx_key = Glue::recvRxKey;
    callbacks.recv_stream_data = Glue::recvStreamData;
    callbacks.acked_stream_data_offset = Glue::ackedStreamDataOffset;
    callbacks.stream_close = Glue::streamClose;
    callbacks.stream_reset = Glue::streamReset;
    callbacks.stream_stop_sending = Glue::streamStopSending;
    callbacks.extend_max_stream_data = Glue::extendMaxStreamData;
    callbacks.extend_max_local_streams_bidi = Glue::extendMaxLocalStreamsBidi;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = timestamp();
    settings.max_window = maxConnectionWindow;
    settings.max_stream_window = maxStreamWindow;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = streamWindow;
    params.initial_max_stream_data_uni = streamWindow;
    params.initial_max_data = connectionWindow;
    params.initial_max_streams_bidi = 0;
    params.initial_max_streams_uni = 3; // the NAS's control and QPACK streams
    params.max_idle_timeout = static_cast<ngtcp2_duration>(_timings.maxIdleTimeout.count());

    int rv = ngtcp2_conn_client_new(&_conn, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                                    &params, nullptr, this);
    if (rv != 0) {
        _conn = nullptr;
        return quicError("connection", rv);
    }
    ngtcp2_conn_set_keep_alive_timeout(_conn, static_cast<ngtcp2_duration>(_timings.keepAlivePeriod.count()));

    const auto tlsError = [](int code) {
        return Error(ErrorKind::other, std::string("p2p: quic: tls setup: ") + gnutls_strerror(code));
    };
    if ((rv = gnutls_certificate_allocate_credentials(&_credentials)) != 0) {
        _credentials = nullptr;
        return tlsError(rv);
    }
    gnutls_certificate_set_verify_function(_credentials, Glue::verifyPeer);
    if ((rv = gnutls_init(&_session, GNUTLS_CLIENT | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA)) != 0) {
        _session = nullptr;
        return tlsError(rv);
    }
    if ((rv = gnutls_priority_set_direct(_session, tlsPriority, nullptr)) != 0)
        return tlsError(rv);
    if (ngtcp2_crypto_gnutls_configure_client_session(_session) != 0)
        return Error(ErrorKind::other, "p2p: quic: tls setup failed");
    _connRef->get_conn = Glue::getConn;
    _connRef->user_data = this;
    gnutls_session_set_ptr(_session, _connRef.get());
    if ((rv = gnutls_credentials_set(_session, GNUTLS_CRD_CERTIFICATE, _credentials)) != 0)
        return tlsError(rv);
    gnutls_datum_t alpn{reinterpret_cast<unsigned char *>(const_cast<char *>(quicAlpn.data())),
                        static_cast<unsigned int>(quicAlpn.size())};
    if ((rv = gnutls_alpn_set_protocols(_session, &alpn, 1, 0)) != 0)
        return tlsError(rv);
    if ((rv = gnutls_server_name_set(_session, GNUTLS_NAME_DNS, quicServerName.data(), quicServerName.size())) != 0)
        return tlsError(rv);
    ngtcp2_conn_set_tls_native_handle(_conn, _session);

    _runningLoops += 2;
    asio::co_spawn(_strand, readLoop(), asio::detached);
    asio::co_spawn(_strand, timerLoop(), asio::detached);
    return {};
}

asio::awaitable<Result<void>> H3Client::handshake(SteadyTime deadline)
{
    flush();
    armTimer();
    while (!_handshakeDone && !_failure) {
        if (!co_await _changed.waitUntil(deadline))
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
    if (ngtcp2_conn_get_streams_uni_left(_conn) < 3)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    nghttp3_callbacks callbacks{};
    callbacks.acked_stream_data = Glue::h3AckedStreamData;
    callbacks.stream_close = Glue::h3StreamClose;
    callbacks.recv_data = Glue::h3RecvData;
    callbacks.deferred_consume = Glue::h3DeferredConsume;
    callbacks.recv_header = Glue::h3RecvHeader;
    callbacks.end_headers = Glue::h3EndHeaders;
    callbacks.stop_sending = Glue::h3StopSending;
    callbacks.end_stream = Glue::h3EndStream;
    callbacks.reset_stream = Glue::h3ResetStream;
    nghttp3_settings settings;
    nghttp3_settings_default(&settings);
    if (nghttp3_conn_client_new(&_h3, &callbacks, &settings, nghttp3_mem_default(), this) != 0) {
        _h3 = nullptr;
        return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    std::int64_t control = 0;
    std::int64_t encoder = 0;
    std::int64_t decoder = 0;
    if (ngtcp2_conn_open_uni_stream(_conn, &control, nullptr) != 0 || nghttp3_conn_bind_control_stream(_h3, control) != 0
        || ngtcp2_conn_open_uni_stream(_conn, &encoder, nullptr) != 0
        || ngtcp2_conn_open_uni_stream(_conn, &decoder, nullptr) != 0
        || nghttp3_conn_bind_qpack_streams(_h3, encoder, decoder) != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    return 0;
}

asio::awaitable<void> H3Client::readLoop()
{
    const auto keep = shared_from_this();
    while (!_closed) {
        udp::endpoint from;
        boost::system::error_code ec;
        std::size_t size = co_await _socket.async_receive_from(asio::buffer(_rx), from,
                                                              asio::redirect_error(asio::use_awaitable, ec));
        if (_closed)
            break;
        if (ec) {
            if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
                break;
            continue; // an ICMP error of an earlier send
        }
        onDatagram(from, size);
        // Take what else is queued before answering, so that acknowledgements batch up.
        for (int i = 0; i < 64 && !_closed; ++i) {
            if (_socket.available(ec) == 0 || ec)
                break;
            size = _socket.receive_from(asio::buffer(_rx), from, 0, ec);
            if (ec)
                break;
            onDatagram(from, size);
        }
        flush();
        armTimer();
    }
    loopEnded();
}

asio::awaitable<void> H3Client::timerLoop()
{
    const auto keep = shared_from_this();
    while (!_closed) {
        boost::system::error_code ec;
        co_await _timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (_closed)
            break;
        if (ec)
            continue; // moved to another expiry
        if (_failure || !_conn) {
            _timer.expires_at(SteadyTime::max());
            continue;
        }
        const int rv = ngtcp2_conn_handle_expiry(_conn, timestamp());
        if (rv != 0) {
            _timer.expires_at(SteadyTime::max());
            if (rv == NGTCP2_ERR_IDLE_CLOSE)
                fail(Error(ErrorKind::other, "p2p: quic: idle timeout"), false);
            else
                fail(quicError("timer", rv), true, rv);
            continue;
        }
        flush();
        armTimer();
    }
    loopEnded();
}

void H3Client::onDatagram(const udp::endpoint &from, std::size_t size)
{
    if (!_conn || _failure)
        return;
    // Late punch probes share the socket; they are no QUIC packets.
    static constexpr std::string_view punchMagic = "KSV1|";
    if (size >= punchMagic.size() && std::memcmp(_rx.data(), punchMagic.data(), punchMagic.size()) == 0)
        return;
    const ngtcp2_path path{addrOf(_local), addrOf(from), nullptr};
    const ngtcp2_pkt_info info{};
    const int rv = ngtcp2_conn_read_pkt(_conn, &path, &info, _rx.data(), size, timestamp());
    if (rv == 0)
        return;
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
    const ngtcp2_tstamp now = timestamp();
    const std::size_t maxPayload = std::min(ngtcp2_conn_get_path_max_tx_udp_payload_size(_conn), _tx.size());
    const std::size_t packetLimit =
        std::clamp<std::size_t>(ngtcp2_conn_get_send_quantum(_conn) / maxPayload, 1, maxPacketsPerFlush);
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info{};
    std::size_t packets = 0;
    for (;;) {
        std::int64_t streamId = -1;
        int fin = 0;
        nghttp3_vec vec[16];
        nghttp3_ssize vecCount = 0;
        if (_h3 && ngtcp2_conn_get_max_data_left(_conn) > 0) {
            vecCount = nghttp3_conn_writev_stream(_h3, &streamId, &fin, vec, 16);
            if (vecCount < 0) {
                fail(Error(ErrorKind::other,
                           std::string("p2p: http/3: ") + nghttp3_strerror(static_cast<int>(vecCount))),
                     true, NGTCP2_ERR_INTERNAL);
                return;
            }
        }
        ngtcp2_ssize written = 0;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (fin)
            flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        const ngtcp2_ssize size =
            ngtcp2_conn_writev_stream(_conn, &ps.path, &info, _tx.data(), maxPayload, &written, flags, streamId,
                                      reinterpret_cast<const ngtcp2_vec *>(vec), static_cast<std::size_t>(vecCount), now);
        if (size < 0) {
            switch (size) {
            case NGTCP2_ERR_STREAM_DATA_BLOCKED:
                nghttp3_conn_block_stream(_h3, streamId);
                continue;
            case NGTCP2_ERR_STREAM_SHUT_WR:
                nghttp3_conn_shutdown_stream_write(_h3, streamId);
                continue;
            case NGTCP2_ERR_WRITE_MORE:
                if (nghttp3_conn_add_write_offset(_h3, streamId, static_cast<std::size_t>(written)) != 0)
                    break;
                continue;
            default:
                break;
            }
            fail(quicError("send", static_cast<int>(size)), true, static_cast<int>(size));
            return;
        }
        if (written >= 0 && nghttp3_conn_add_write_offset(_h3, streamId, static_cast<std::size_t>(written)) != 0) {
            fail(Error(ErrorKind::other, "p2p: http/3: write offset"), true, NGTCP2_ERR_INTERNAL);
            return;
        }
        if (size == 0)
            break;
        boost::system::error_code ec;
        _socket.send_to(asio::buffer(_tx.data(), static_cast<std::size_t>(size)), _remote, 0, ec);
        if (++packets >= packetLimit)
            break;
    }
    ngtcp2_conn_update_pkt_tx_time(_conn, now);
}

void H3Client::armTimer()
{
    if (!_conn || _closed || _failure)
        return;
    const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(_conn);
    const SteadyTime at = expiry == UINT64_MAX ? SteadyTime::max()
                                               : SteadyTime(std::chrono::nanoseconds(static_cast<std::int64_t>(expiry)));
    if (_timer.expiry() != at)
        _timer.expires_at(at);
}

void H3Client::fail(Error error, bool sendClose, int liberr)
{
    if (_failure)
        return;
    if (sendClose && _conn && !ngtcp2_conn_is_in_closing_period(_conn) && !ngtcp2_conn_is_in_draining_period(_conn)) {
        ngtcp2_connection_close_error closing;
        ngtcp2_connection_close_error_default(&closing);
        if (liberr == NGTCP2_ERR_CRYPTO)
            ngtcp2_connection_close_error_set_transport_error_tls_alert(&closing, ngtcp2_conn_get_tls_alert(_conn),
                                                                        nullptr, 0);
        else
            ngtcp2_connection_close_error_set_transport_error_liberr(&closing, liberr, nullptr, 0);
        sendConnectionClose(closing);
    }
    _failure = std::move(error);
    failStreams(*_failure);
    _changed.notify();
}

void H3Client::sendConnectionClose(const ngtcp2_connection_close_error &closing)
{
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize size =
        ngtcp2_conn_write_connection_close(_conn, &ps.path, &info, _tx.data(), _tx.size(), &closing, timestamp());
    if (size > 0) {
        boost::system::error_code ec;
        _socket.send_to(asio::buffer(_tx.data(), static_cast<std::size_t>(size)), _remote, 0, ec);
    }
}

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
    fields.reserve(head.fields.size() + 4);
    fields.push_back(field(":method", head.method));
    fields.push_back(field(":scheme", "https"));
    fields.push_back(field(":authority", quicServerName));
    fields.push_back(field(":path", head.path));
    for (const HttpField &item : head.fields)
        fields.push_back(field(item.name, item.value));
    const nghttp3_data_reader reader{Glue::readRequestBody};
    _streams.emplace(id, stream);
    rv = nghttp3_conn_submit_request(_h3, id, fields.data(), fields.size(), withBody ? &reader : nullptr,
                                     stream.get());
    if (rv != 0) {
        _streams.erase(id);
        ngtcp2_conn_shutdown_stream(_conn, id, NGHTTP3_H3_REQUEST_CANCELLED);
        co_return Result<std::shared_ptr<H3Stream>>(
            Error(ErrorKind::other, std::string("p2p: http/3: request: ") + nghttp3_strerror(rv)));
    }
    flush();
    armTimer();
    co_return Result<std::shared_ptr<H3Stream>>(std::move(stream));
}

std::shared_ptr<H3Stream> H3Client::findStream(std::int64_t id) const
{
    const auto found = _streams.find(id);
    return found == _streams.end() ? nullptr : found->second;
}

void H3Client::resume(std::int64_t id)
{
    if (!_h3 || _closed || _failure)
        return;
    nghttp3_conn_resume_stream(_h3, id);
    flush();
    armTimer();
}

void H3Client::consumed(std::int64_t id, std::size_t bytes)
{
    if (!_conn || _closed || _failure)
        return;
    ngtcp2_conn_extend_max_stream_offset(_conn, id, bytes);
    ngtcp2_conn_extend_max_offset(_conn, bytes);
    flush();
    armTimer();
}

void H3Client::cancel(std::int64_t id)
{
    if (!_conn || _closed || _failure)
        return;
    ngtcp2_conn_shutdown_stream(_conn, id, NGHTTP3_H3_REQUEST_CANCELLED);
    flush();
    armTimer();
}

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
    if (_conn && !_failure && !ngtcp2_conn_is_in_closing_period(_conn) && !ngtcp2_conn_is_in_draining_period(_conn)) {
        ngtcp2_connection_close_error closing;
        ngtcp2_connection_close_error_default(&closing);
        ngtcp2_connection_close_error_set_application_error(&closing, 0, nullptr, 0);
        sendConnectionClose(closing);
    }
    _closed = true;
    failStreams(Error(ErrorKind::other, "p2p: connection closed"));
    _changed.notify();
    _timer.cancel();
    boost::system::error_code ec;
    _socket.cancel(ec);
}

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
