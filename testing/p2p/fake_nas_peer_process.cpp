/*
 * Sets up a whole direct path: a signal key unique to this process, the signalling service, two
 * STUN servers and a NAS child started in serve mode. It then reads the key and pin the child
 * prints first, failing if either is missing.
 */
#include "p2p/fake_nas_peer_process.h"

#include <stdexcept>

#include <unistd.h>

namespace ksv::testing {

using namespace std::chrono_literals;

FakeNasPeerProcess::FakeNasPeerProcess(const std::string &peerProgram, std::uint64_t largeFileSize)
    : signalKey("sk_peer_" + std::to_string(::getpid())), service(signalKey), stunA("127.0.0.2", 3478),
      stunB("127.0.0.3", 3478), nas(peerProgram, {"serve", service.origin(), signalKey, std::to_string(largeFileSize)})
{
    const auto keyLine = nas.readLine(10s);
    const auto pinLine = nas.readLine(10s);
    if (!keyLine || keyLine->rfind("public_key ", 0) != 0 || !pinLine || pinLine->rfind("pin ", 0) != 0)
        throw std::runtime_error("the fake NAS peer did not start");
    publicKey = keyLine->substr(11);
    certificatePin = pinLine->substr(4);
}

} // namespace ksv::testing
