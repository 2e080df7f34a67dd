// The fake NAS peer as a separate process.
//   ksv_fake_nas_peer <signalling origin> <signal key> <timeout ms>
//     prints "public_key <base64>", takes one offer, answers it, punches, and
//     prints "punched <device address> acks <n>" (exit 0) or "failed" (exit 1).
//   ksv_fake_nas_peer serve <signalling origin> <signal key> <large file bytes>
//     prints "public_key <base64>" and "pin <pin>" of a certificate made now,
//     then answers, punches and serves QUIC + HTTP/3 for every offer until killed.
//   ksv_fake_nas_peer direct <IPv4 address> <large file bytes>
//     prints "pin <pin>", "quic <port>" and "http <port>", then serves the first
//     QUIC connection on that UDP port and plain HTTP/1.1 on that TCP port, both
//     on the address, until killed or its parent ends (no signalling, no punch:
//     for benchmarks).
#include "p2p/fake_direct_nas.h"
#include "p2p/fake_nas_peer.h"
#include "p2p/plain_http_server.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

int serve(const std::string &origin, const std::string &signalKey, std::uint64_t largeFileSize)
{
    const ksv::testing::SelfSignedCertificate certificate;
    ksv::testing::FakeDirectNas nas(origin, signalKey, certificate, largeFileSize);
    std::printf("public_key %s\npin %s\n", nas.publicKeyBase64().c_str(), certificate.pin().c_str());
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

int serveDirect(const std::string &address, std::uint64_t largeFileSize)
{
    // A benchmark that dies must not leave its NAS, nor the namespace it runs in, behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const ksv::testing::SelfSignedCertificate certificate;
    const ksv::testing::FakeNasRoutes routes(largeFileSize);
    std::uint16_t quicPort = 0;
    const int socketFd = ksv::testing::bindUdp(address, &quicPort);
    if (socketFd < 0) {
        std::fprintf(stderr, "cannot bind UDP on %s\n", address.c_str());
        return 1;
    }
    ksv::testing::FakeNasQuicServer quic(socketFd, certificate,
                                         [&routes](const ksv::testing::FakeNasRequest &request) { return routes.answer(request); });
    const ksv::testing::PlainHttpServer http(address, routes);
    std::printf("pin %s\nquic %u\nhttp %u\n", certificate.pin().c_str(), quicPort, http.port());
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "serve")
        return serve(argv[2], argv[3], std::stoull(argv[4]));
    if (argc == 4 && std::string(argv[1]) == "direct")
        return serveDirect(argv[2], std::stoull(argv[3]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <origin> <signal key> <timeout ms>\n"
                             "       %s serve <origin> <signal key> <large file bytes>\n"
                             "       %s direct <IPv4 address> <large file bytes>\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    ksv::testing::FakeNasPeer peer;
    std::printf("public_key %s\n", peer.publicKeyBase64().c_str());
    std::fflush(stdout);
    const auto report = peer.serveOneOffer(argv[1], argv[2], std::chrono::milliseconds(std::stoi(argv[3])));
    if (!report.punched) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("punched %s acks %d\n", report.deviceAddress.c_str(), report.acksReceived);
    return 0;
}
