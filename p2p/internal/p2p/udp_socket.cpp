/*
 * Wraps one bound UDP socket with its own strand and offers coroutine send and receive with
 * deadlines. The open functions bind on the wildcard address with port 0 and prefer a dual-stack
 * IPv6 socket. The constructor records the chosen port and family, which sendTo uses to map IPv4
 * destinations. receiveUntil races a steady timer against one receive. close runs on the strand
 * and blocks until it is done, so the destructor calls it as well.
 */
#include "internal/p2p/udp_socket.h"

#include "internal/network/path_mtu.h"
#include "internal/network/socket_buffers.h"
#include "internal/p2p/udp_address.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>

namespace ksv {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

Result<std::unique_ptr<udp::socket>> bindWildcard(const Strand &strand, const udp &protocol)
{
    auto socket = std::make_unique<udp::socket>(strand);
    boost::system::error_code ec;
    socket->open(protocol, ec);
    // Clearing v6_only makes the IPv6 socket dual-stack, so IPv4 peers are reached through mapped
    // addresses.
    if (!ec && protocol == udp::v6())
        socket->set_option(asio::ip::v6_only(false), ec);
    if (!ec)
        socket->bind(udp::endpoint(protocol, 0), ec);
    if (ec)
        return Error(ErrorKind::other, "p2p: open udp socket: " + ec.message());
    // Buffer and fragmentation settings are applied only once the bind has succeeded.
    widenSocketBuffers(socket->native_handle());
    forbidFragmentation(socket->native_handle());
    return socket;
}

} // namespace

UdpSocket::UdpSocket(Strand strand, udp::socket socket) : _strand(std::move(strand)), _socket(std::move(socket))
{
    boost::system::error_code ec;
    // The bound port and family are read once here and cached for localPort and sendTo.
    const auto local = _socket.local_endpoint(ec);
    _localPort = local.port();
    _ipv6 = local.protocol() == udp::v6();
}

UdpSocket::~UdpSocket()
{
    close();
}

Result<std::unique_ptr<UdpSocket>> UdpSocket::openWildcard(Runtime &runtime)
{
    Strand strand = runtime.makeStrand();
    auto bound = bindWildcard(strand, udp::v6());
    // Falls back to IPv4 when the system cannot open or bind an IPv6 socket.
    if (!bound)
        bound = bindWildcard(strand, udp::v4());
    if (!bound)
        return bound.error();
    return std::unique_ptr<UdpSocket>(new UdpSocket(strand, std::move(**bound)));
}

Result<std::unique_ptr<UdpSocket>> UdpSocket::openIPv4Wildcard(Runtime &runtime)
{
    Strand strand = runtime.makeStrand();
    auto bound = bindWildcard(strand, udp::v4());
    if (!bound)
        return bound.error();
    return std::unique_ptr<UdpSocket>(new UdpSocket(strand, std::move(**bound)));
}

void UdpSocket::close()
{
    // Closing twice, or from the destructor after an earlier close, returns at once.
    if (!_socket.is_open())
        return;
    std::promise<void> closed;
    // dispatch runs the close inline when already on the strand and queues it otherwise. The wait
    // below keeps the reference-captured promise alive until the close has run.
    asio::dispatch(_strand, [&] {
        boost::system::error_code ec;
        _socket.close(ec);
        closed.set_value();
    });
    closed.get_future().wait();
}

asio::awaitable<UdpSocket::Received> UdpSocket::receiveUntil(std::span<std::uint8_t> buffer,
                                                             std::chrono::steady_clock::time_point deadline)
{
    Received received;
    if (std::chrono::steady_clock::now() >= deadline) {
        received.error = asio::error::timed_out;
        co_return received;
    }
    // The timer stops the receive; `waiting` keeps a late timer from
    // cancelling a later receive.
    auto waiting = std::make_shared<bool>(true);
    asio::steady_timer timer(_strand, deadline);
    // The handler holds the flag by shared pointer and the socket by pointer, since it may still
    // be queued after this coroutine has moved on.
    timer.async_wait([waiting, socket = &_socket](const boost::system::error_code &ec) {
        if (!ec && *waiting) {
            boost::system::error_code ignored;
            socket->cancel(ignored);
        }
    });
    received.size = co_await _socket.async_receive_from(asio::buffer(buffer.data(), buffer.size()), received.from,
                                                        asio::redirect_error(asio::use_awaitable, received.error));
    *waiting = false;
    timer.cancel();
    // The receive counts as stopped by this timer only if the socket is still open and the
    // deadline has passed. An abort caused by close keeps operation_aborted.
    if (received.error == asio::error::operation_aborted && _socket.is_open()
        && std::chrono::steady_clock::now() >= deadline)
        received.error = asio::error::timed_out;
    // Only a successful receive's sender is unmapped, so an IPv4 peer on a dual-stack socket shows
    // as IPv4.
    if (!received.error)
        received.from = udp::endpoint(unmapAddress(received.from.address()), received.from.port());
    co_return received;
}

asio::awaitable<boost::system::error_code> UdpSocket::sendTo(std::span<const std::uint8_t> datagram, udp::endpoint to)
{
    boost::system::error_code ec;
    if (_ipv6 && to.address().is_v4())
        to = udp::endpoint(asio::ip::make_address_v6(asio::ip::v4_mapped, to.address().to_v4()), to.port());
    co_await _socket.async_send_to(asio::buffer(datagram.data(), datagram.size()), to,
                                   asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
}

} // namespace ksv
