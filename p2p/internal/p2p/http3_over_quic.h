#pragma once

#include "internal/p2p/pacing_schedule.h"

#include <gnutls/gnutls.h>
#include <nghttp3/nghttp3.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace ksv {

// What a QUIC endpoint carrying HTTP/3 does alike on either side (ngtcp2 with
// GnuTLS, nghttp3): the callbacks that move stream data, acknowledgements,
// credit and stream ends between the two libraries, the packet write loop and
// close packets. It owns the connection objects and the TLS session; the user
// data of both connections must be this object.
class Http3OverQuic {
public:
    Http3OverQuic(const Http3OverQuic &) = delete;
    Http3OverQuic &operator=(const Http3OverQuic &) = delete;

    static ngtcp2_tstamp timestamp();
    static void fillRandom(std::uint8_t *dest, std::size_t length);
    static std::string_view viewOf(const nghttp3_rcbuf *buffer);
    static nghttp3_nv field(std::string_view name, std::string_view value);

protected:
    Http3OverQuic();
    ~Http3OverQuic();

    // Installs the shared callbacks; the side's own come on top.
    static void bridge(ngtcp2_callbacks &callbacks);
    static void bridge(nghttp3_callbacks &callbacks);
    // Lets the TLS layer find this connection (the session's pointer).
    void attachTls();
    // The local control and QPACK streams of a new HTTP/3 connection.
    int openHttp3Streams();

    struct WriteFailure {
        int liberr = 0;      // the ngtcp2 error, or NGTCP2_ERR_INTERNAL for an HTTP/3 one
        int http3Error = 0;  // the nghttp3 error, when it failed
    };
    // A run of packets back to back, all of `segmentSize` bytes but the last,
    // which may be shorter (one GSO send).
    using Send = std::function<void(std::span<const std::uint8_t> packets, std::size_t segmentSize)>;
    // Up to `maxPackets` packets written back to back into `buffer`, handed to
    // `send` in runs of equal size; a failure means the connection must close.
    WriteFailure writePackets(std::span<std::uint8_t> buffer, std::size_t maxPackets, const Send &send);
    // A CONNECTION_CLOSE for a library error (a TLS alert for a refused
    // handshake), sent through `send` when the connection can still send.
    void sendClose(std::span<std::uint8_t> buffer, int liberr, const Send &send);
    void sendClose(std::span<std::uint8_t> buffer, const ngtcp2_connection_close_error &closing, const Send &send);

    ngtcp2_conn *_conn = nullptr;
    nghttp3_conn *_h3 = nullptr;
    gnutls_session_t _session = nullptr;
    gnutls_certificate_credentials_t _credentials = nullptr;
    int _h3Failure = 0; // an nghttp3 error met inside a QUIC callback

private:
    struct Glue;
    ngtcp2_crypto_conn_ref _connRef{};
    PacingSchedule _pacing;
};

} // namespace ksv
