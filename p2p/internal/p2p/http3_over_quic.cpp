/*
 * Couples an ngtcp2 QUIC connection with an nghttp3 HTTP/3 session and a GnuTLS session. The
 * static Glue callbacks recover the object from user data and relay stream events between the two
 * libraries. writePackets pulls HTTP/3 stream data into QUIC packets and hands runs of packets of
 * one size to a send callback. Flow-control credit goes back to the peer in two steps: frame bytes
 * as they are parsed, body bytes once nghttp3 reports them consumed.
 */
#include "internal/p2p/http3_over_quic.h"

#include "internal/network/datagram_sender.h"
#include "internal/p2p/secure_random.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace ksv {

// Static trampolines registered with the C libraries; each casts the user-data pointer back to the
// Http3OverQuic that registered it.
struct Http3OverQuic::Glue {
    static Http3OverQuic *self(void *userData) { return static_cast<Http3OverQuic *>(userData); }

    // Reached through the conn ref set in attachTls, so the ngtcp2 crypto helpers can find the
    // connection from the TLS session.
    static ngtcp2_conn *getConn(ngtcp2_crypto_conn_ref *ref) { return self(ref->user_data)->_conn; }

    static void rand(std::uint8_t *dest, std::size_t length, const ngtcp2_rand_ctx *) { fillRandom(dest, length); }

    // The new connection id (length chosen by ngtcp2) and its stateless reset token are both
    // filled with fresh random bytes.
    static int newConnectionId(ngtcp2_conn *, ngtcp2_cid *cid, std::uint8_t *token, std::size_t length, void *)
    {
        fillRandom(cid->data, length);
        cid->datalen = length;
        fillRandom(token, NGTCP2_STATELESS_RESET_TOKENLEN);
        return 0;
    }

    static int recvStreamData(ngtcp2_conn *conn, std::uint32_t flags, std::int64_t id, std::uint64_t,
                              const std::uint8_t *data, std::size_t length, void *userData, void *)
    {
        Http3OverQuic *endpoint = self(userData);
        // Stream data that arrives while no HTTP/3 session exists fails the connection.
        if (!endpoint->_h3)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        // E.g. 1000 bytes arrive, 900 of them body: read_stream reports 100 consumed, which are
        // credited below, and the 900 come back through h3DeferredConsume.
        const nghttp3_ssize consumed =
            nghttp3_conn_read_stream(endpoint->_h3, id, data, length, (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0);
        if (consumed < 0) {
            // Keeps nghttp3's own error code, since ngtcp2 only sees a generic callback failure.
            endpoint->_h3Failure = static_cast<int>(consumed);
            return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        // Frame bytes are credited here; body bytes when their reader takes them.
        ngtcp2_conn_extend_max_stream_offset(conn, id, static_cast<std::uint64_t>(consumed));
        ngtcp2_conn_extend_max_offset(conn, static_cast<std::uint64_t>(consumed));
        return 0;
    }

    static int ackedStreamDataOffset(ngtcp2_conn *, std::int64_t id, std::uint64_t, std::uint64_t length,
                                     void *userData, void *)
    {
        Http3OverQuic *endpoint = self(userData);
        // Passes the peer's acknowledgement of sent stream bytes on to nghttp3, so it can release
        // them.
        if (endpoint->_h3 && nghttp3_conn_add_ack_offset(endpoint->_h3, id, length) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int streamClose(ngtcp2_conn *conn, std::uint32_t flags, std::int64_t id, std::uint64_t code,
                           void *userData, void *)
    {
        Http3OverQuic *endpoint = self(userData);
        // A close without an application error code is treated as H3 no error.
        if (!(flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET))
            code = NGHTTP3_H3_NO_ERROR;
        if (endpoint->_h3) {
            const int rv = nghttp3_conn_close_stream(endpoint->_h3, id, code);
            // A stream that nghttp3 does not know is not an error.
            if (rv != 0 && rv != NGHTTP3_ERR_STREAM_NOT_FOUND)
                return NGTCP2_ERR_CALLBACK_FAILURE;
        }
        // A request stream of the peer makes room for the next one.
        if (!ngtcp2_conn_is_local_stream(conn, id) && (id & 0x2) == 0)
            ngtcp2_conn_extend_max_streams_bidi(conn, 1);
        return 0;
    }

    // Shared by peer resets and STOP_SENDING: nghttp3 stops reading the stream, and the QUIC error
    // code is not passed on.
    static int shutdownRead(void *userData, std::int64_t id)
    {
        Http3OverQuic *endpoint = self(userData);
        if (endpoint->_h3 && nghttp3_conn_shutdown_stream_read(endpoint->_h3, id) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    static int streamReset(ngtcp2_conn *, std::int64_t id, std::uint64_t, std::uint64_t, void *userData, void *)
    {
        return shutdownRead(userData, id);
    }

    static int streamStopSending(ngtcp2_conn *, std::int64_t id, std::uint64_t, void *userData, void *)
    {
        return shutdownRead(userData, id);
    }

    static int extendMaxStreamData(ngtcp2_conn *, std::int64_t id, std::uint64_t, void *userData, void *)
    {
        // New stream credit from the peer unblocks a stream that writePackets had marked blocked.
        Http3OverQuic *endpoint = self(userData);
        if (endpoint->_h3 && nghttp3_conn_unblock_stream(endpoint->_h3, id) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        return 0;
    }

    // nghttp3 reports body bytes its reader has taken; only now are they credited back at stream
    // and connection level, so a slow reader holds back the sender.
    static int h3DeferredConsume(nghttp3_conn *, std::int64_t id, std::size_t consumed, void *userData, void *)
    {
        Http3OverQuic *endpoint = self(userData);
        ngtcp2_conn_extend_max_stream_offset(endpoint->_conn, id, consumed);
        ngtcp2_conn_extend_max_offset(endpoint->_conn, consumed);
        return 0;
    }

    // nghttp3 asks QUIC to shut the stream's read side with the given code.
    static int h3StopSending(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        if (ngtcp2_conn_shutdown_stream_read(self(userData)->_conn, id, code) != 0)
            return NGHTTP3_ERR_CALLBACK_FAILURE;
        return 0;
    }

    // nghttp3 asks QUIC to shut the stream's write side with the given code.
    static int h3ResetStream(nghttp3_conn *, std::int64_t id, std::uint64_t code, void *userData, void *)
    {
        if (ngtcp2_conn_shutdown_stream_write(self(userData)->_conn, id, code) != 0)
            return NGHTTP3_ERR_CALLBACK_FAILURE;
        return 0;
    }
};

Http3OverQuic::Http3OverQuic() = default;

// Freed with HTTP/3 first, then QUIC, then the TLS session and its credentials, each only if it
// was created.
Http3OverQuic::~Http3OverQuic()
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

ngtcp2_tstamp Http3OverQuic::timestamp()
{
    // Steady-clock nanoseconds, the unit ngtcp2 uses; only differences between timestamps matter,
    // not the epoch.
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Http3OverQuic::fillRandom(std::uint8_t *dest, std::size_t length)
{
    if (fillSecureRandom({dest, length}))
        return;
    std::random_device device; // the system source failed; still unpredictable enough for ids
    for (std::size_t i = 0; i < length; ++i)
        dest[i] = static_cast<std::uint8_t>(device());
}

std::string_view Http3OverQuic::viewOf(const nghttp3_rcbuf *buffer)
{
    const nghttp3_vec vec = nghttp3_rcbuf_get_buf(buffer);
    return {reinterpret_cast<const char *>(vec.base), vec.len};
}

// Points into the caller's strings without copying them, so they must stay alive while the entry
// is in use.
nghttp3_nv Http3OverQuic::field(std::string_view name, std::string_view value)
{
    return {reinterpret_cast<std::uint8_t *>(const_cast<char *>(name.data())),
            reinterpret_cast<std::uint8_t *>(const_cast<char *>(value.data())), name.size(), value.size(),
            NGHTTP3_NV_FLAG_NONE};
}

// Crypto events go to ngtcp2's GnuTLS helpers; stream events go to Glue, which relays them to
// nghttp3.
void Http3OverQuic::bridge(ngtcp2_callbacks &callbacks)
{
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = Glue::rand;
    callbacks.get_new_connection_id = Glue::newConnectionId;
    callbacks.recv_stream_data = Glue::recvStreamData;
    callbacks.acked_stream_data_offset = Glue::ackedStreamDataOffset;
    callbacks.stream_close = Glue::streamClose;
    callbacks.stream_reset = Glue::streamReset;
    callbacks.stream_stop_sending = Glue::streamStopSending;
    callbacks.extend_max_stream_data = Glue::extendMaxStreamData;
}

// Lets nghttp3 call back into QUIC to credit consumed body bytes and to abort a stream's read or
// write side.
void Http3OverQuic::bridge(nghttp3_callbacks &callbacks)
{
    callbacks.deferred_consume = Glue::h3DeferredConsume;
    callbacks.stop_sending = Glue::h3StopSending;
    callbacks.reset_stream = Glue::h3ResetStream;
}

// Links both ways: ngtcp2 holds the GnuTLS session, and the session holds _connRef, through which
// the crypto helpers reach _conn. Both objects must already exist.
void Http3OverQuic::attachTls()
{
    _connRef.get_conn = Glue::getConn;
    _connRef.user_data = this;
    gnutls_session_set_ptr(_session, &_connRef);
    ngtcp2_conn_set_tls_native_handle(_conn, _session);
}

// Opens three unidirectional QUIC streams and binds them as the HTTP/3 control stream and the
// QPACK encoder and decoder streams.
int Http3OverQuic::openHttp3Streams()
{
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

// Builds up to maxPackets packets in buffer, mixing in HTTP/3 stream data, and sends them as runs.
// A run is consecutive packets of one size, optionally ending with one shorter packet, sent with
// that size as segmentSize.
Http3OverQuic::WriteFailure Http3OverQuic::writePackets(std::span<std::uint8_t> buffer, std::size_t maxPackets,
                                                        const Send &send)
{
    const ngtcp2_tstamp now = timestamp();
    // Room for the largest datagram this side may send, not only for what the
    // path has carried so far: a path MTU probe is bigger, and with less room
    // it is never written, so the path stays at the 1200-byte minimum.
    const std::size_t maxPayload = std::min(ngtcp2_conn_get_max_tx_udp_payload_size(_conn), buffer.size());
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info{};
    // The run of equal-sized packets at the front of `buffer`, not sent yet.
    std::size_t runBytes = 0;
    std::size_t runSegment = 0;
    std::size_t runCount = 0;
    std::size_t passBytes = 0;
    bool carriedData = false;
    const auto sendRun = [&] {
        if (runBytes > 0)
            send(buffer.first(runBytes), runSegment);
        runBytes = runSegment = runCount = 0;
    };
    for (std::size_t packets = 0; packets < maxPackets;) {
        // If a full-size packet no longer fits after the pending run, the run is sent and writing
        // restarts at the buffer's front.
        if (runBytes + maxPayload > buffer.size())
            sendRun();
        std::uint8_t *out = buffer.data() + runBytes;
        std::int64_t streamId = -1;
        int fin = 0;
        nghttp3_vec vec[16];
        nghttp3_ssize vecCount = 0;
        // Without connection-level credit no stream data is offered; ngtcp2 can still write
        // acknowledgements and control frames.
        if (_h3 && ngtcp2_conn_get_max_data_left(_conn) > 0) {
            vecCount = nghttp3_conn_writev_stream(_h3, &streamId, &fin, vec, 16);
            if (vecCount < 0)
                return {NGTCP2_ERR_INTERNAL, static_cast<int>(vecCount)};
        }
        ngtcp2_ssize written = 0;
        // MORE lets ngtcp2 ask for further stream data to pack into the same packet, which is the
        // WRITE_MORE case below.
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (fin)
            flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        const ngtcp2_ssize size =
            ngtcp2_conn_writev_stream(_conn, &ps.path, &info, out, maxPayload, &written, flags, streamId,
                                      reinterpret_cast<const ngtcp2_vec *>(vec), static_cast<std::size_t>(vecCount), now);
        if (size < 0) {
            switch (size) {
            // The stream has run out of credit: nghttp3 skips it until extendMaxStreamData
            // unblocks it, and the loop tries again.
            case NGTCP2_ERR_STREAM_DATA_BLOCKED:
                nghttp3_conn_block_stream(_h3, streamId);
                continue;
            case NGTCP2_ERR_STREAM_SHUT_WR:
                nghttp3_conn_shutdown_stream_write(_h3, streamId);
                continue;
            // The packet still has room: the stream bytes taken are recorded and the packet is
            // filled further, without counting a new packet.
            case NGTCP2_ERR_WRITE_MORE:
                carriedData = carriedData || written > 0;
                if (const int rv = nghttp3_conn_add_write_offset(_h3, streamId, static_cast<std::size_t>(written)))
                    return {NGTCP2_ERR_INTERNAL, rv};
                continue;
            default:
                return {static_cast<int>(size), 0};
            }
        }
        // Marks the stream bytes ngtcp2 placed in the packet as written so nghttp3 does not offer
        // them again; written is -1 when no stream data went in.
        if (written >= 0) {
            carriedData = carriedData || written > 0;
            if (const int rv = nghttp3_conn_add_write_offset(_h3, streamId, static_cast<std::size_t>(written)))
                return {NGTCP2_ERR_INTERNAL, rv};
        }
        // Zero means ngtcp2 has nothing more to send right now.
        if (size == 0)
            break;
        ++packets;
        const auto packetSize = static_cast<std::size_t>(size);
        passBytes += packetSize;
        // E.g. after a run of 1200-byte packets, a 1400-byte packet arrives: the 1200-byte run
        // goes out, and the 1400-byte packet starts a new run.
        if (runCount > 0 && packetSize > runSegment) {
            // A bigger packet cannot join the run: it starts the next one.
            send(buffer.first(runBytes), runSegment);
            // The packet sits right after the run and is moved to the front; the regions overlap
            // when it is longer than the run, hence memmove.
            std::memmove(buffer.data(), out, packetSize);
            runBytes = runSegment = packetSize;
            runCount = 1;
            continue;
        }
        if (runCount == 0)
            runSegment = packetSize;
        runBytes += packetSize;
        ++runCount;
        // A shorter packet can only end a run.
        if (packetSize < runSegment || runCount == DatagramSender::maxRun)
            sendRun();
    }
    sendRun();
    // Pacing spaces out data. A pass that carried none (acknowledgements,
    // credit) leaves the pacer alone: timing it would only wake the loop once
    // more per pass, with nothing to send.
    if (carriedData) {
        ngtcp2_conn_stat stat;
        ngtcp2_conn_get_conn_stat(_conn, &stat);
        // The result _pacing computes from this pass's start time, its byte count and ngtcp2's
        // pacing rate becomes the connection's next packet send time.
        ngtcp2_conn_update_pkt_tx_time(_conn, _pacing.passFrom(now, passBytes, stat.pacing_rate));
    }
    return {};
}

// Turns a library error into a CONNECTION_CLOSE: a crypto failure carries the TLS alert ngtcp2
// recorded, and any other error carries a transport code derived from liberr.
void Http3OverQuic::sendClose(std::span<std::uint8_t> buffer, int liberr, const Send &send)
{
    ngtcp2_connection_close_error closing;
    ngtcp2_connection_close_error_default(&closing);
    if (liberr == NGTCP2_ERR_CRYPTO)
        ngtcp2_connection_close_error_set_transport_error_tls_alert(&closing, ngtcp2_conn_get_tls_alert(_conn), nullptr,
                                                                    0);
    else
        ngtcp2_connection_close_error_set_transport_error_liberr(&closing, liberr, nullptr, 0);
    sendClose(buffer, closing, send);
}

void Http3OverQuic::sendClose(std::span<std::uint8_t> buffer, const ngtcp2_connection_close_error &closing,
                              const Send &send)
{
    // Nothing is written without a connection, or once the connection is closing or draining, so
    // repeated calls send at most one close.
    if (!_conn || ngtcp2_conn_is_in_closing_period(_conn) || ngtcp2_conn_is_in_draining_period(_conn))
        return;
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info{};
    const ngtcp2_ssize size =
        ngtcp2_conn_write_connection_close(_conn, &ps.path, &info, buffer.data(), buffer.size(), &closing, timestamp());
    // The close goes out as a single datagram whose segment size is its whole length.
    if (size > 0)
        send(buffer.first(static_cast<std::size_t>(size)), static_cast<std::size_t>(size));
}

} // namespace ksv
