// The fake NAS peer as a separate process.
//   ksv_fake_nas_peer <signalling origin> <signal key> <timeout ms>
//     prints "public_key <base64>", takes one offer, answers it, punches, and
//     prints "punched <device address> acks <n>" (exit 0) or "failed" (exit 1).
//   ksv_fake_nas_peer serve <signalling origin> <signal key> <large file bytes>
//     prints "public_key <base64>" and "pin <pin>" of a certificate made now,
//     then answers, punches and serves QUIC + HTTP/3 for every offer until killed.
#include "p2p/fake_direct_nas.h"
#include "p2p/fake_nas_peer.h"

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

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "serve")
        return serve(argv[2], argv[3], std::stoull(argv[4]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <origin> <signal key> <timeout ms>\n"
                             "       %s serve <origin> <signal key> <large file bytes>\n",
                     argv[0], argv[0]);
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
