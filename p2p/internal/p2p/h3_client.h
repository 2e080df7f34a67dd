#pragma once

#include "internal/network/datagram_receiver.h"
#include "internal/network/datagram_sender.h"
#include "internal/p2p/body_blocks.h"
#include "internal/p2p/certificate_pin.h"
#include "internal/p2p/http3_over_quic.h"
#include "internal/p2p/http_fields.h"
#include "internal/p2p/strand_event.h"
#include "internal/p2p/time_limit.h"
#include "internal/p2p/udp_socket.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

inline constexpr std::chrono::seconds defaultMaxIdleTimeout{60};
inline constexpr std::chrono::seconds defaultKeepAlivePeriod{15};
inline constexpr std::chrono::seconds dialWait{10};
inline constexpr std::string_view quicServerName = "kestrova-p2p";
inline constexpr std::string_view quicAlpn = "h3";

struct DialTimings {
    std::chrono::nanoseconds maxIdleTimeout = defaultMaxIdleTimeout;
    std::chrono::nanoseconds keepAlivePeriod = defaultKeepAlivePeriod;
};

struct H3RequestHead {
    std::string method;
    std::string path; // with the query
    HttpFields fields; // lower-case names, no pseudo-fields
};

struct H3ResponseHead {
    int status = 0;
    HttpFields fields;
};

class H3Client;

// One request on the connection; its body goes up and the response comes
// down as they flow, never whole. Every operation runs on the client's strand.
class H3Stream {
public:
    H3Stream(std::shared_ptr<H3Client> client, std::int64_t id);

    // Queues `piece` of the request body; waits while 4 MiB (more than a fast
    // link holds in flight) is still unacknowledged. `piece` comes back empty
    // or holding the buffer of a piece the NAS acknowledged, its old bytes
    // still in it, so a caller that refills the same string moves the body
    // without allocating (or clearing) a buffer per piece.
    boost::asio::awaitable<Result<void>> writeBody(std::string &piece);
    void finishBody();
    // The final response head (informational ones are skipped).
    boost::asio::awaitable<Result<H3ResponseHead>> response();
    // The oldest part of the response body not read yet, as it arrived (up
    // to a block of the client's pool), into `piece`; false at the body's
    // end. `piece`'s old buffer goes back to the pool to be filled again, so
    // a caller that hands back the same string each time moves the body
    // without allocating.
    boost::asio::awaitable<Result<bool>> readBody(std::string &piece);
    // Abandons the exchange (the local client went away).
    void cancel();

private:
    friend class H3Client;
    static constexpr std::size_t maxUnacknowledged = 4 << 20;
    // Acknowledged pieces kept to be filled again; any more are freed.
    static constexpr std::size_t maxSpares = 16;

    std::shared_ptr<H3Client> _client;
    std::int64_t _id;
    StrandEvent _event;
    std::optional<Error> _error;

    // request body: pieces stay until the peer acknowledged them
    std::deque<std::string> _outPieces;
    std::vector<std::string> _spares; // acknowledged pieces, to be filled again
    std::size_t _outHanded = 0;   // pieces given to HTTP/3 so far
    std::uint64_t _outAcked = 0;  // acknowledged bytes of the first piece
    std::uint64_t _outBuffered = 0;
    bool _outFinished = false;

    // response
    H3ResponseHead _building;
    std::optional<H3ResponseHead> _head;
    BodyBlockQueue _body;
    bool _ended = false;
    bool _closed = false;
};

// A QUIC connection with HTTP/3 to the NAS over the caller's UDP socket,
// accepted only when the NAS's certificate key has the pinned fingerprint.
// It runs on the socket's strand, which should have a thread of its own (no
// hand-offs between threads on the data path); `close` must be called from
// elsewhere.
class H3Client : public std::enable_shared_from_this<H3Client>, private Http3OverQuic {
public:
    // Handshake under `limit`; the socket stays the caller's and must outlive `close`.
    static Result<std::shared_ptr<H3Client>> dial(const TimeLimit &limit, UdpSocket &socket,
                                                  const boost::asio::ip::udp::endpoint &nas, std::string pin,
                                                  const DialTimings &timings = {});

    ~H3Client();

    const Strand &strand() const { return _strand; }

    // Opens a request stream (waiting for stream credit) and sends the head;
    // with `withBody` the body follows through `H3Stream::writeBody`.
    boost::asio::awaitable<Result<std::shared_ptr<H3Stream>>> open(H3RequestHead head, bool withBody);

    // Closes the connection with application error 0 and an empty reason and
    // waits until it no longer touches the socket. Blocks; not from the strand.
    void close();

private:
    struct Glue;
    friend class H3Stream;

    H3Client(UdpSocket &socket, std::string pin, DialTimings timings);
    static boost::asio::awaitable<Result<void>> startAndHandshake(std::shared_ptr<H3Client> client,
                                                                   boost::asio::ip::udp::endpoint nas,
                                                                   std::chrono::steady_clock::time_point deadline);
    Result<void> start(const boost::asio::ip::udp::endpoint &nas);
    boost::asio::awaitable<Result<void>> handshake(std::chrono::steady_clock::time_point deadline);
    boost::asio::awaitable<void> readLoop();
    boost::asio::awaitable<void> timerLoop();
    void onDatagram(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength);
    void flush();
    // Handles what has fallen due (losses, acknowledgement delay, pacing),
    // sends what can go and arms the timer for the next expiry.
    void serve();
    // `serve` once the current handler is done, so that the credit and body
    // pieces of one turn of the loop go out together.
    void serveSoon();
    // Moves the timer earlier when the connection's expiry did; one already
    // due is served in a turn of the loop instead.
    void armTimer();
    void fail(Error error, bool closing, int liberr = 0);
    void send(std::span<const std::uint8_t> packets, std::size_t segmentSize);
    void failStreams(const Error &error);
    void shutdownOnStrand();
    void loopEnded();
    int setupHttp3();
    H3Stream *findStream(std::int64_t id) const;
    void resume(std::int64_t id);
    void consumed(std::int64_t id, std::size_t bytes);
    void cancel(std::int64_t id);

    Strand _strand;
    boost::asio::ip::udp::socket &_socket;
    boost::asio::ip::udp::endpoint _local;
    boost::asio::ip::udp::endpoint _remote;
    PinVerifier _verifier;
    DialTimings _timings;

    DatagramReceiver _receiver;
    DatagramSender _sender;
    boost::asio::steady_timer _timer;
    StrandEvent _changed; // handshake progress and stream credit
    bool _handshakeDone = false;
    bool _closed = false;
    bool _serveQueued = false;
    std::optional<Error> _failure;
    std::optional<Error> _pinFailure;
    std::map<std::int64_t, std::shared_ptr<H3Stream>> _streams;
    int _runningLoops = 0;
    std::vector<std::function<void()>> _onLoopsEnded;
    std::array<std::uint8_t, DatagramSender::maxRunBytes> _tx{};
    // Response bodies of all streams; keeps about as much as a fast local
    // client has in transit, so a steady download reuses warm memory.
    BodyBlockPool _bodyBlocks{16};
};

} // namespace ksv
