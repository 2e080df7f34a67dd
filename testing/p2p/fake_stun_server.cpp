/*
 * Answers STUN Binding requests on a UDP socket whose io_context runs on a private thread.
 * receive() keeps one receive outstanding and hands each datagram to answer(). answer() validates
 * the datagram, builds replies under _mutex from the test's settings and sends them through a
 * timer after the configured delay. xorMappedValue and bindingSuccess are static encoders that
 * responders can also use to build their own datagrams.
 */
#include "p2p/fake_stun_server.h"

#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace ksv::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// The STUN magic cookie, checked in requests and XORed into mapped addresses.
constexpr std::array<std::uint8_t, 4> cookie{0x21, 0x12, 0xA4, 0x42};

// Appends value in network byte order, high byte first.
void put16(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

FakeStunServer::FakeStunServer(const std::string &ip, std::uint16_t port)
    : _socket(_context, udp::endpoint(asio::ip::make_address(ip), port))
{
    // The first receive is queued before the thread starts, so run() has work and does not return
    // at once.
    receive();
    _thread = std::thread([this] { _context.run(); });
}

FakeStunServer::~FakeStunServer()
{
    _context.stop();
    _thread.join();
}

std::string FakeStunServer::address() const
{
    const auto local = _socket.local_endpoint();
    return local.address().to_string() + ":" + std::to_string(local.port());
}

void FakeStunServer::reportMapped(const udp::endpoint &mapped)
{
    std::lock_guard lock(_mutex);
    _mapped = mapped;
}

void FakeStunServer::setSilent(bool silent)
{
    std::lock_guard lock(_mutex);
    _silent = silent;
}

void FakeStunServer::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(_mutex);
    _delay = delay;
}

void FakeStunServer::setResponder(Responder responder)
{
    std::lock_guard lock(_mutex);
    _responder = std::move(responder);
}

std::vector<std::uint8_t> FakeStunServer::xorMappedValue(const udp::endpoint &mapped, const TransactionId &transactionId)
{
    // Layout: a zero byte, family 1 for IPv4 or 2 for IPv6, the port XORed with the cookie's top
    // 16 bits, then the address XORed with the cookie and, for IPv6, the transaction id. Port 5000
    // (0x1388) is sent as 0x329A.
    std::vector<std::uint8_t> value{0, static_cast<std::uint8_t>(mapped.address().is_v4() ? 1 : 2)};
    put16(value, static_cast<std::uint16_t>(mapped.port() ^ 0x2112));
    if (mapped.address().is_v4()) {
        const auto bytes = mapped.address().to_v4().to_bytes();
        for (std::size_t i = 0; i < 4; ++i)
            value.push_back(bytes[i] ^ cookie[i]);
    } else {
        const auto bytes = mapped.address().to_v6().to_bytes();
        for (std::size_t i = 0; i < 16; ++i)
            value.push_back(bytes[i] ^ (i < 4 ? cookie[i] : transactionId[i - 4]));
    }
    return value;
}

std::vector<std::uint8_t> FakeStunServer::bindingSuccess(const TransactionId &transactionId,
                                                         const std::vector<Attribute> &attributes)
{
    std::vector<std::uint8_t> body;
    for (const Attribute &attribute : attributes) {
        put16(body, attribute.type);
        put16(body, static_cast<std::uint16_t>(attribute.value.size()));
        body.insert(body.end(), attribute.value.begin(), attribute.value.end());
        // Each value is padded to a multiple of 4, while its length field keeps the unpadded size;
        // an 8-byte IPv4 value adds 12 bytes to the body.
        while (body.size() % 4)
            body.push_back(0);
    }
    std::vector<std::uint8_t> message;
    put16(message, 0x0101);
    // The length counts the padded attributes but not the 20-byte header.
    put16(message, static_cast<std::uint16_t>(body.size()));
    message.insert(message.end(), cookie.begin(), cookie.end());
    message.insert(message.end(), transactionId.begin(), transactionId.end());
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

void FakeStunServer::receive()
{
    _socket.async_receive_from(asio::buffer(_buffer), _from, [this](const boost::system::error_code &ec, std::size_t size) {
        // Aborted means the socket or context is shutting down, so receiving stops; any other
        // error just re-arms.
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec)
            answer(std::vector<std::uint8_t>(_buffer.begin(), _buffer.begin() + size), _from);
        receive();
    });
}

void FakeStunServer::answer(const std::vector<std::uint8_t> &request, const udp::endpoint &from)
{
    // Only a bare 20-byte Binding request carrying the cookie is answered; requests with
    // attributes are ignored.
    const bool isBindingRequest = request.size() == 20 && request[0] == 0x00 && request[1] == 0x01
        && std::equal(cookie.begin(), cookie.end(), request.begin() + 4);
    if (!isBindingRequest)
        return;
    // Counted before the silent check, so requestCount() includes requests left unanswered.
    ++_requests;
    Request parsed{{}, from};
    std::copy(request.begin() + 8, request.begin() + 20, parsed.transactionId.begin());

    std::vector<std::vector<std::uint8_t>> replies;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(_mutex);
        if (_silent)
            return;
        delay = _delay;
        // The responder runs while _mutex is held, so it must not call this server's setters.
        if (_responder)
            replies = _responder(parsed);
        else
            replies.push_back(bindingSuccess(parsed.transactionId,
                                             {{0x0020, xorMappedValue(_mapped.value_or(from), parsed.transactionId)}}));
    }
    // A zero delay also goes through the timer; the shared_ptr captured by the handler keeps the
    // timer alive until it fires. Send errors are ignored.
    auto timer = std::make_shared<asio::steady_timer>(_context, delay);
    timer->async_wait([this, timer, replies = std::move(replies), from](const boost::system::error_code &ec) {
        if (ec)
            return;
        for (const auto &reply : replies) {
            boost::system::error_code ignored;
            _socket.send_to(asio::buffer(reply), from, 0, ignored);
        }
    });
}

} // namespace ksv::testing
