#pragma once

#include <cstdint>
#include <string>

namespace ksv::testing {

// Interfaces of the calling thread's network namespace. Each throws
// LinkUnavailable when the system refuses.

// A TUN device named `name` (IP packets, no extra header), down and without
// address; the descriptor reads what the namespace sends through it and
// writes what it receives. The device goes when the descriptor closes.
int openTun(const std::string &name);

// Gives `name` the IPv4 `address` with a 30-bit prefix.
void assignAddress(const std::string &name, const std::string &address);

void bringUp(const std::string &name);

// Waits until `name` carries traffic: the kernel turns a link on some time
// after it is brought up (a veth pair once both ends are up), and drops what
// is sent before.
void awaitRunning(const std::string &name);

// Lets `name` hold `packets` waiting to be sent (a TUN device: waiting for
// its reader), so that a reader that is late drops nothing.
void lengthenTransmitQueue(const std::string &name, int packets);

// The packets `name` dropped instead of sending.
std::uint64_t transmitDrops(const std::string &name);

// Keeps IPv6 off `name`, so that nothing crosses it unasked (router and
// listener solicitations); nothing happens where the system has no IPv6.
void disableIpv6(const std::string &name);

} // namespace ksv::testing
