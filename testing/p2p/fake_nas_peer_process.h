#pragma once

#include "p2p/child_process.h"
#include "p2p/fake_signal_service.h"
#include "p2p/fake_stun_server.h"

#include <cstdint>
#include <string>

namespace ksv::testing {

// A whole direct path to the fake NAS peer: signalling and both built-in STUN
// servers of test builds in this process, the NAS peer serving files in a
// process of its own. Its key, certificate pin and signal key are what a
// connection profile names.
struct FakeNasPeerProcess {
    FakeNasPeerProcess(const std::string &peerProgram, std::uint64_t largeFileSize = 1 << 20);

    std::string signalKey;
    FakeSignalService service;
    FakeStunServer stunA;
    FakeStunServer stunB;
    ChildProcess nas;
    std::string publicKey;
    std::string certificatePin;
};

} // namespace ksv::testing
