// The fake NAS peer as a separate process:
//   ksv_fake_nas_peer <signalling origin> <signal key> <timeout ms>
// prints "public_key <base64>", takes one offer, answers it, punches, and
// prints "punched <device address> acks <n>" (exit 0) or "failed" (exit 1).
#include "p2p/fake_nas_peer.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <origin> <signal key> <timeout ms>\n", argv[0]);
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
