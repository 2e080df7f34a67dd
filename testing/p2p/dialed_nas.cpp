/*
 * Starts a fake NAS QUIC server on a loopback UDP socket, answering from the routes, then opens a
 * client UDP socket and dials the library's HTTP/3 client to the server's port with the given pin
 * and time limit. The dial result, success or error, is kept for client().
 */
#include "p2p/dialed_nas.h"

#include "p2p/fake_nas_peer.h"

#include <stdexcept>

namespace ksv::testing {

DialedNas::DialedNas(const SelfSignedCertificate &served, const std::string &pin, std::chrono::milliseconds limit,
                     std::uint64_t largeFileSize)
    : _routes(largeFileSize)
{
    const int fd = bindLoopbackUdp(&_serverPort);
    if (fd < 0)
        throw std::runtime_error("no loopback UDP socket");
    _server = std::make_unique<FakeNasQuicServer>(fd, served,
                                                  [this](const FakeNasRequest &request) { return _routes.answer(request); });
    auto socket = UdpSocket::openWildcard();
    if (!socket)
        throw std::runtime_error(socket.error().text());
    _socket = std::move(*socket);
    const boost::asio::ip::udp::endpoint nas(boost::asio::ip::make_address("127.0.0.1"), _serverPort);
    _client = H3Client::dial(TimeLimit::after(limit), *_socket, nas, pin);
}

// The client closes before its socket; members then go in reverse order, so the server is
// destroyed before the routes its callback reads.
DialedNas::~DialedNas()
{
    closeClient();
    _socket->close();
}

void DialedNas::closeClient()
{
    if (_closed)
        return;
    _closed = true;
    if (_client)
        (*_client)->close();
}

} // namespace ksv::testing
