/*
 * Runs a signalling listener on its own io_context thread. Each offer gets a fresh loopback
 * socket, a worker thread that punches from it and, on success, a QUIC server on that socket, plus
 * an answer naming the socket; if no socket can be bound, nothing is answered. Workers and the
 * server list share _mutex.
 */
#include "p2p/fake_direct_nas.h"

#include <boost/asio/executor_work_guard.hpp>

#include <unistd.h>

namespace ksv::testing {

FakeDirectNas::FakeDirectNas(const std::string &origin, const std::string &signalKey,
                             const SelfSignedCertificate &certificate, std::uint64_t largeFileSize)
    : _certificate(certificate), _routes(largeFileSize)
{
    _peer.listen(_context, origin, signalKey, [this](const nlohmann::json &offer, bool &) -> std::optional<std::string> {
        std::uint16_t port = 0;
        const int socketFd = bindLoopbackUdp(&port);
        if (socketFd < 0)
            return std::nullopt;
        std::lock_guard lock(_mutex);
        // The worker starts before the answer is returned, so it is already sending and listening
        // when the device begins punching.
        _workers.emplace_back([this, socketFd, offer] { punchAndServe(socketFd, offer); });
        return _peer.replyTo(offer, "127.0.0.1:" + std::to_string(port));
    });
    _thread = std::thread([this] {
        auto work = boost::asio::make_work_guard(_context);
        _context.run();
    });
}

FakeDirectNas::~FakeDirectNas()
{
    // Stopping and joining the io thread first means no new workers appear; they are then joined
    // outside the lock, since each takes the lock before it finishes.
    _context.stop();
    _thread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        workers.swap(_workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    std::lock_guard lock(_mutex);
    // Servers are dropped while _routes, which their callbacks read, is still alive.
    _servers.clear();
}

std::vector<std::shared_ptr<FakeNasQuicServer>> FakeDirectNas::servers() const
{
    std::lock_guard lock(_mutex);
    return _servers;
}

void FakeDirectNas::punchAndServe(int socketFd, nlohmann::json offer)
{
    // No linger after the device's ACK: its first QUIC packet follows at once.
    const auto report = FakeNasPeer::punchFrom(socketFd, offer.value("session_id", ""),
                                               FakeNasPeer::candidatesOf(offer), std::chrono::milliseconds(200),
                                               std::chrono::seconds(10), std::chrono::milliseconds(0));
    if (!report.punched) {
        ::close(socketFd);
        return;
    }
    auto server = std::make_shared<FakeNasQuicServer>(
        socketFd, _certificate, [this](const FakeNasRequest &request) { return _routes.answer(request); });
    std::lock_guard lock(_mutex);
    _servers.push_back(std::move(server));
}

} // namespace ksv::testing
