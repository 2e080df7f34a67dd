/*
 * Serves one QUIC connection with HTTP/3 from an already bound UDP socket, on a thread of its own.
 * The thread polls the socket, feeds datagrams to ngtcp2, runs its timers and sends packets in
 * paced bursts. Punch probes are skipped. The first datagram that parses as a client's first
 * packet creates the connection and fixes the peer address. Once the application key is installed,
 * nghttp3 is set up, and its callbacks build each stream's request into an exchange, call the
 * handler at stream end and feed the response body. Requests, the client's idle timeout and how
 * the peer closed are kept under a mutex for other threads.
 */
#include "p2p/fake_nas_quic_server.h"

#include "internal/network/path_mtu.h"
#include "internal/network/socket_buffers.h"

#include <gnutls/crypto.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

namespace ksv::testing {
namespace {

// TLS 1.3 only, limited to AES-GCM or ChaCha20-Poly1305 and the P-256 or X25519 groups, with
// compatibility mode disabled.
constexpr char priority[] = "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:"
                            "+AES-256-GCM:+CHACHA20-POLY1305:-GROUP-ALL:+GROUP-SECP256R1:+GROUP-X25519";
// Length of the server's own connection ids, within QUIC's 20-byte limit.
constexpr std::size_t cidLength = 18;

// Views the stored sockaddr bytes as an ngtcp2 address; the pointer stays valid only while
// `storage` is not reassigned or resized.
ngtcp2_addr addrOf(std::vector<std::uint8_t> &storage)
{
    return {reinterpret_cast<ngtcp2_sockaddr *>(storage.data()), static_cast<ngtcp2_socklen>(storage.size())};
}

} // namespace

struct FakeNasQuicServer::Glue {
    // Both libraries were given the object as an Http3OverQuic pointer, so the void pointer goes
    // back to that type before the downcast; casting it straight to FakeNasQuicServer could miss a
    // base-class offset.
    static FakeNasQuicServer *server(void *userData)
    {
        return static_cast<FakeNasQuicServer *>(static_cast<Http3OverQuic *>(userData));
    }

    static int handshakeCompleted(ngtcp2_conn *conn, void *userData)
    {
        FakeNasQuicServer *self = server(userData);
        // The client's advertised idle timeout, in nanoseconds, is stored under the mutex because
        // clientIdleTimeout() reads it from other threads.
        if (const ngtcp2_transport_params *params = ngtcp2_conn_get_remote_transport_params(conn)) {
            std::lock_guard lock(self->_mutex);
            self->_clientIdleTimeout = std::chrono::nanoseconds(params->max_idle_timeout);
        }
        self->_handshakeCompleted = true;
        return 0;
    }

    static int recvTxKey(ngtcp2_conn *, ngtcp2_crypto_level level, void *userData)
    {
        // HTTP/3 can start only once the 1-RTT sending key exists; keys of earlier levels are
        // ignored.
        if (level != NGTCP2_CRYPTO_LEVEL_APPLICATION)
            return 0;
        return server(userData)->setupHttp3();
    }

    static int extendMaxRemoteStreamsBidi(ngtcp2_conn *, std::uint64_t maxStreams, void *userData)
    {
        FakeNasQuicServer *self = server(userData);
        // Passes ngtcp2's new limit on client streams to nghttp3 so it accepts them; before HTTP/3
        // is set up there is nothing to tell.
        if (self->_h3)
            nghttp3_conn_set_max_client_streams_bidi(self->_h3, maxStreams);
        return 0;
    }

    // HTTP/3

    // Only the echo route reports a digest; other bodies are counted, so
    // that hashing does not slow an upload measurement.
    static int h3EndHeaders(nghttp3_conn *, std::int64_t id, int, void *userData, void *)
    {
        // operator[] creates the exchange on the stream's first callback. A hash is started only
        // for the echo route, and only once, so a second header block does not leak one.
        Exchange &exchange = server(userData)->_exchanges[id];
        if (exchange.request.path.starts_with("/api/v1/echo") && !exchange.hash)
            gnutls_hash_init(&exchange.hash, GNUTLS_DIG_SHA256);
        return 0;
    }

    static int h3RecvHeader(nghttp3_conn *, std::int64_t id, std::int32_t, nghttp3_rcbuf *name,
                            nghttp3_rcbuf *value, std::uint8_t, void *userData, void *)
    {
        // Pseudo-headers fill the request's own fields; every other field is kept in `headers`, in
        // arrival order and with duplicates.
        FakeNasRequest &request = server(userData)->_exchanges[id].request;
        const std::string key(viewOf(name));
        std::string text(viewOf(value));
        if (key == ":method")
            request.method = std::move(text);
        else if (key == ":path")
            request.path = std::move(text);
        else if (key == ":authority")
            request.authority = std::move(text);
        else if (key == ":scheme")
            request.scheme = std::move(text);
        else
            request.headers.emplace_back(key, std::move(text));
        return 0;
    }

    static int h3RecvData(nghttp3_conn *, std::int64_t id, const std::uint8_t *data, std::size_t length,
                          void *userData, void *)
    {
        FakeNasQuicServer *self = server(userData);
        Exchange &exchange = self->_exchanges[id];
        // The body is consumed at once, so flow-control credit is returned by its length at once.
        // Without this an upload would stall after the initial windows of 2 MiB per stream and 8
        // MiB per connection.
        exchange.request.bodyBytes += length;
        if (exchange.hash)
            gnutls_hash(exchange.hash, data, length);
        ngtcp2_conn_extend_max_stream_offset(self->_conn, id, length);
        ngtcp2_conn_extend_max_offset(self->_conn, length);
        return 0;
    }

    static int h3EndStream(nghttp3_conn *, std::int64_t id, void *userData, void *)
    {
        // The whole request, body included, has arrived; respond() runs the handler and submits
        // the response.
        server(userData)->respond(id);
        return 0;
    }

    static int h3StreamClose(nghttp3_conn *, std::int64_t id, std::uint64_t, void *userData, void *)
    {
        FakeNasQuicServer *self = server(userData);
        // A stream can close without ever reaching respond(), with a hash still open, so the hash
        // is freed here before the exchange is dropped.
        const auto found = self->_exchanges.find(id);
        if (found != self->_exchanges.end()) {
            if (found->second.hash)
                gnutls_hash_deinit(found->second.hash, nullptr);
            self->_exchanges.erase(found);
        }
        return 0;
    }

    static nghttp3_ssize readBody(nghttp3_conn *, std::int64_t id, nghttp3_vec *vec, std::size_t count,
                                  std::uint32_t *flags, void *userData, void *)
    {
        FakeNasQuicServer *self = server(userData);
        const auto found = self->_exchanges.find(id);
        // An exchange that is already gone ends the body with no data.
        if (found == self->_exchanges.end()) {
            *flags |= NGHTTP3_DATA_FLAG_EOF;
            return 0;
        }
        Exchange &exchange = found->second;
        FakeNasResponse &response = exchange.response;
        if (response.text) {
            // A text body goes out as one vector on the first call; any later call, or an empty
            // text, only signals the end.
            if (exchange.textHanded || response.text->empty()) {
                *flags |= NGHTTP3_DATA_FLAG_EOF;
                return 0;
            }
            exchange.textHanded = true;
            vec[0].base = reinterpret_cast<std::uint8_t *>(response.text->data());
            vec[0].len = response.text->size();
            *flags |= NGHTTP3_DATA_FLAG_EOF;
            return 1;
        }
        // File bytes are handed as pointers into the static pattern table, which lives until the
        // program ends, so nghttp3 may keep them. Each run stops at the table's end. For example,
        // fileOffset 0 and fileLength 100000 give runs of 65521 and 34479 bytes, the second
        // starting again at table index 0.
        std::size_t filled = 0;
        while (filled < count && exchange.handed < response.fileLength) {
            const auto run = FakeNasRoutes::fileRun(response.fileOffset + exchange.handed,
                                                    response.fileLength - exchange.handed);
            vec[filled].base = const_cast<std::uint8_t *>(run.data());
            vec[filled].len = run.size();
            exchange.handed += run.size();
            ++filled;
        }
        // EOF is set only once every byte has been handed; until then nghttp3 calls again for more
        // vectors.
        if (exchange.handed == response.fileLength)
            *flags |= NGHTTP3_DATA_FLAG_EOF;
        return static_cast<nghttp3_ssize>(filled);
    }
};

// Buffers are widened and fragmentation forbidden before any traffic. The local address is saved
// for every ngtcp2 path. The thread starts last, once every member it uses exists.
FakeNasQuicServer::FakeNasQuicServer(int socketFd, const SelfSignedCertificate &certificate, Handler handler)
    : _fd(socketFd), _certificate(certificate), _handler(std::move(handler)), _receiver(socketFd), _sender(socketFd)
{
    widenSocketBuffers(_fd);
    forbidFragmentation(_fd);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(_fd, reinterpret_cast<sockaddr *>(&local), &length);
    _local.assign(reinterpret_cast<std::uint8_t *>(&local), reinterpret_cast<std::uint8_t *>(&local) + length);
    _thread = std::thread([this] { run(); });
}

FakeNasQuicServer::~FakeNasQuicServer()
{
    // The thread is joined before the hashes are freed and the socket closed, since it uses both
    // until it ends; it sees `_stop` after its current poll wait of at most 20 ms and that round's
    // work.
    _stop = true;
    _thread.join();
    for (auto &[id, exchange] : _exchanges) {
        if (exchange.hash)
            gnutls_hash_deinit(exchange.hash, nullptr);
    }
    ::close(_fd);
}

// Each accessor copies under the mutex because the server thread writes these values.
std::vector<FakeNasRequest> FakeNasQuicServer::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

std::optional<std::chrono::nanoseconds> FakeNasQuicServer::clientIdleTimeout() const
{
    std::lock_guard lock(_mutex);
    return _clientIdleTimeout;
}

std::optional<FakeNasQuicServer::Closing> FakeNasQuicServer::closing() const
{
    std::lock_guard lock(_mutex);
    return _closing;
}

timespec FakeNasQuicServer::nextWait() const
{
    // The wait is the time to ngtcp2's next timer, capped at 20 ms. For example, an expiry 5 ms
    // away gives {0 s, 5000000 ns}, and an expiry already past gives zero so the timer runs at
    // once.
    std::chrono::nanoseconds wait = std::chrono::milliseconds(20); // to notice `_stop`
    if (_conn && !_done) {
        const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(_conn);
        const ngtcp2_tstamp now = timestamp();
        wait = std::min<std::chrono::nanoseconds>(
            wait, std::chrono::nanoseconds(expiry <= now ? 0 : static_cast<std::int64_t>(expiry - now)));
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
}

void FakeNasQuicServer::run()
{
    const auto onDatagram = [this](std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t length) {
        this->onDatagram(datagram.data(), datagram.size(), from, length);
    };
    while (!_stop) {
        const timespec wait = nextWait();
        pollfd poller{_fd, POLLIN, 0};
        // At most 16 receive calls per wakeup, stopping early once one returns zero, so timers and
        // sending still get turns under a steady stream of datagrams.
        if (::ppoll(&poller, 1, &wait, nullptr) > 0) {
            for (int round = 0; round < 16; ++round) {
                if (_receiver.receive(onDatagram) == 0)
                    break;
            }
        }
        // Expired timers are handled before flushing; a failure closes the connection and skips
        // this round's flush.
        if (_conn && !_done && ngtcp2_conn_get_expiry(_conn) <= timestamp()) {
            const int rv = ngtcp2_conn_handle_expiry(_conn, timestamp());
            if (rv != 0) {
                finish(false, rv);
                continue;
            }
        }
        flush();
    }
}

void FakeNasQuicServer::onDatagram(const std::uint8_t *data, std::size_t size, const void *from, unsigned fromLength)
{
    // Once the connection is done, every datagram is dropped, so the server handles a single
    // connection.
    if (_done)
        return;
    // Punch probes carry this prefix and may still arrive after the punch; they are not QUIC.
    if (size >= 5 && std::memcmp(data, "KSV1|", 5) == 0)
        return; // late punch probes
    // Without a connection, only a datagram that accept() takes as a client's first packet creates
    // one; anything else is dropped.
    if (!_conn && !accept(data, size, from, fromLength))
        return;
    if (size > _largestReceived)
        _largestReceived = size;
    // The path names the datagram's actual sender, so ngtcp2 can notice a change of client
    // address.
    const ngtcp2_path path{addrOf(_local),
                           {static_cast<ngtcp2_sockaddr *>(const_cast<void *>(from)), fromLength}, nullptr};
    const ngtcp2_pkt_info info{};
    const int rv = ngtcp2_conn_read_pkt(_conn, &path, &info, data, size, timestamp());
    if (rv == 0)
        return;
    // Draining means the peer closed. Its close type and code are kept for closing(), and nothing
    // is sent back.
    if (rv == NGTCP2_ERR_DRAINING) {
        ngtcp2_connection_close_error received;
        ngtcp2_conn_get_connection_close_error(_conn, &received);
        std::lock_guard lock(_mutex);
        _closing = Closing{received.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION, received.error_code};
        _done = true;
        return;
    }
    // Any other error closes with a CONNECTION_CLOSE, unless ngtcp2 asks for the connection to be
    // dropped silently.
    finish(rv != NGTCP2_ERR_DROP_CONN, rv);
}

bool FakeNasQuicServer::accept(const std::uint8_t *data, std::size_t size, const void *from, unsigned fromLength)
{
    ngtcp2_pkt_hd header;
    if (ngtcp2_accept(&header, data, size) != 0)
        return false;
    // The first client's address becomes the destination of every packet sent.
    _remote.assign(static_cast<const std::uint8_t *>(from), static_cast<const std::uint8_t *>(from) + fromLength);

    ngtcp2_cid scid{};
    scid.datalen = cidLength;
    fillRandom(scid.data, cidLength);
    const ngtcp2_path path{addrOf(_local), addrOf(_remote), nullptr};

    ngtcp2_callbacks callbacks{};
    bridge(callbacks);
    // The crypto helper derives the Initial keys from the client's packet; the remaining callbacks
    // come from bridge() and the Glue functions above.
    callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    callbacks.handshake_completed = Glue::handshakeCompleted;
    callbacks.recv_tx_key = Glue::recvTxKey;
    callbacks.extend_max_remote_streams_bidi = Glue::extendMaxRemoteStreamsBidi;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = timestamp();
    // Upper bounds for ngtcp2's window growth: 16 MiB per connection and 8 MiB per stream.
    settings.max_window = 16 << 20;
    settings.max_stream_window = 8 << 20;
    // BBR, as the TCP it is measured against here: with a loss-based
    // controller a lossy link would measure the controllers, not the data
    // paths. Version 2, as the client, for the client's batched acknowledgements.
    settings.cc_algo = NGTCP2_CC_ALGO_BBR2;
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    // Initial limits the client sees: 2 MiB on each stream it opens, 8 MiB in all, 100 request
    // streams, 3 unidirectional streams (HTTP/3's control stream and its two QPACK streams) and a
    // 60 s idle timeout.
    params.initial_max_stream_data_bidi_local = 1 << 20;
    params.initial_max_stream_data_bidi_remote = 2 << 20;
    params.initial_max_stream_data_uni = 1 << 20;
    params.initial_max_data = 8 << 20;
    params.initial_max_streams_bidi = 100;
    params.initial_max_streams_uni = 3;
    params.max_idle_timeout = 60ULL * NGTCP2_SECONDS;
    // A server must echo the client's original destination id in its transport parameters.
    params.original_dcid = header.dcid;

    if (ngtcp2_conn_server_new(&_conn, &header.scid, &scid, &path, header.version, &callbacks, &settings, &params,
                               nullptr, static_cast<Http3OverQuic *>(this))
        != 0) {
        _conn = nullptr;
        return false;
    }
    // The TLS session presents the self-signed certificate and allows early data without the
    // EndOfEarlyData message QUIC does not use. It insists on the h3 ALPN, and attachTls() then
    // joins it to the connection.
    gnutls_certificate_allocate_credentials(&_credentials);
    gnutls_x509_crt_t chain[] = {_certificate.certificate()};
    gnutls_certificate_set_x509_key(_credentials, chain, 1, _certificate.key());
    gnutls_init(&_session, GNUTLS_SERVER | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_END_OF_EARLY_DATA);
    gnutls_priority_set_direct(_session, priority, nullptr);
    ngtcp2_crypto_gnutls_configure_server_session(_session);
    gnutls_credentials_set(_session, GNUTLS_CRD_CERTIFICATE, _credentials);
    gnutls_datum_t alpn{reinterpret_cast<unsigned char *>(const_cast<char *>("h3")), 2};
    gnutls_alpn_set_protocols(_session, &alpn, 1, GNUTLS_ALPN_MANDATORY);
    attachTls();
    return true;
}

int FakeNasQuicServer::setupHttp3()
{
    // HTTP/3 is set up once per connection; later calls do nothing.
    if (_h3)
        return 0;
    nghttp3_callbacks callbacks{};
    bridge(callbacks);
    callbacks.stream_close = Glue::h3StreamClose;
    callbacks.recv_data = Glue::h3RecvData;
    callbacks.end_headers = Glue::h3EndHeaders;
    callbacks.recv_header = Glue::h3RecvHeader;
    callbacks.end_stream = Glue::h3EndStream;
    nghttp3_settings settings;
    nghttp3_settings_default(&settings);
    if (nghttp3_conn_server_new(&_h3, &callbacks, &settings, nghttp3_mem_default(), static_cast<Http3OverQuic *>(this))
        != 0)
        return NGTCP2_ERR_CALLBACK_FAILURE;
    // Up to 100 client request streams, matching the transport parameter.
    nghttp3_conn_set_max_client_streams_bidi(_h3, 100);
    return openHttp3Streams();
}

void FakeNasQuicServer::respond(std::int64_t id)
{
    // The echo body's digest is finished here and written as 64 lowercase hex digits; the hash is
    // cleared so stream close does not free it again.
    Exchange &exchange = _exchanges[id];
    if (exchange.hash) {
        unsigned char digest[32];
        gnutls_hash_deinit(exchange.hash, digest);
        exchange.hash = nullptr;
        static constexpr char hex[] = "0123456789abcdef";
        for (const unsigned char byte : digest) {
            exchange.request.bodySha256 += hex[byte >> 4];
            exchange.request.bodySha256 += hex[byte & 0x0F];
        }
    }
    {
        // A copy is recorded under the mutex for requests() before the handler runs.
        std::lock_guard lock(_mutex);
        _requests.push_back(exchange.request);
    }
    exchange.response = _handler(exchange.request);
    const std::string status = std::to_string(exchange.response.status);
    const std::string statusName = ":status";
    // `:status` leads the field list, as HTTP/3 puts pseudo-headers before other fields.
    std::vector<nghttp3_nv> fields{field(statusName, status)};
    for (const auto &[name, value] : exchange.response.headers)
        fields.push_back(field(name, value));
    const nghttp3_data_reader reader{Glue::readBody};
    // A body reader is passed only when hasBody() is true; otherwise the response ends with its
    // headers.
    nghttp3_conn_submit_response(_h3, id, fields.data(), fields.size(),
                                 exchange.response.hasBody() ? &reader : nullptr);
}

void FakeNasQuicServer::flush()
{
    // Nothing is sent after finish() or while the connection is closing or draining.
    if (!_conn || _done || ngtcp2_conn_is_in_closing_period(_conn) || ngtcp2_conn_is_in_draining_period(_conn))
        return;
    // As many packets as the congestion controller's burst; its pacing
    // spaces the bursts through the connection's expiry.
    const std::size_t burst = std::max<std::size_t>(
        ngtcp2_conn_get_send_quantum(_conn) / ngtcp2_conn_get_path_max_tx_udp_payload_size(_conn), 1);
    // For example, a send quantum of 12000 bytes with 1200-byte packets gives bursts of 10, and a
    // quantum below one packet still sends one. A write error closes the connection.
    const WriteFailure failure = writePackets(_packets, burst, std::bind_front(&FakeNasQuicServer::send, this));
    if (failure.liberr)
        finish(true, failure.liberr);
}

void FakeNasQuicServer::send(std::span<const std::uint8_t> packets, std::size_t segmentSize)
{
    // The largest size counts one segment, or the whole buffer when it is shorter; for example,
    // 800 bytes with a 1200-byte segment size counts as 800.
    if (const std::size_t size = std::min(segmentSize, packets.size()); size > _largestSent)
        _largestSent = size;
    _sender.send(packets, segmentSize, reinterpret_cast<const sockaddr *>(_remote.data()),
                 static_cast<socklen_t>(_remote.size()));
}

void FakeNasQuicServer::finish(bool closing, int liberr)
{
    // Runs only once; `_done` then stops datagram handling, timers and flushing. A close packet
    // goes out only when `closing` asks for it and a connection exists.
    if (_done)
        return;
    _done = true;
    if (closing && _conn)
        sendClose(_packets, liberr, std::bind_front(&FakeNasQuicServer::send, this));
}

} // namespace ksv::testing
