#pragma once

#include "internal/p2p/udp_socket.h"

#include <gtest/gtest.h>

#include <memory>

namespace ksv::testing {

// A UDP socket on every local address and a port the system picks; the test
// fails when none can be opened.
inline std::unique_ptr<UdpSocket> openWildcardSocket()
{
    auto socket = UdpSocket::openWildcard();
    EXPECT_TRUE(socket) << socket.error().text();
    return std::move(*socket);
}

} // namespace ksv::testing
