#pragma once

#include "p2p/child_process.h"
#include "p2p/link_shape.h"
#include "p2p/network_namespace.h"

#include <memory>
#include <string>

namespace ksv::testing {

// Two network namespaces joined by one link, for benchmarks and tests that
// need the path between a home and its NAS: the application side and the NAS
// side each have loopback and one interface in 10.77.0.0/30, nothing else.
// Traffic between them never reaches the host's interfaces. Both ways are
// shaped alike, so TCP and UDP meet the same link.
class WanLink {
public:
    static constexpr char appAddress[] = "10.77.0.2";
    static constexpr char nasAddress[] = "10.77.0.1";

    // Joined through a TUN device on each side by the forwarder program
    // (ksv_wan_link_forwarder), which shapes each direction by `shape`.
    // Both throw LinkUnavailable when namespaces or devices cannot be made.
    static std::unique_ptr<WanLink> emulated(const std::string &forwarderProgram, const LinkShape &shape);
    // Joined by a veth pair: the kernel's own link, against which the
    // forwarder's cost shows.
    static std::unique_ptr<WanLink> veth();

    WanLink(const WanLink &) = delete;
    WanLink &operator=(const WanLink &) = delete;
    ~WanLink();

    const NetworkNamespace &appSide() const { return _app; }
    const NetworkNamespace &nasSide() const { return _nas; }

    // Stops the forwarder and says what each direction passed, lost and
    // overflowed, and what the TUN devices dropped when the forwarder was
    // late; empty for a veth pair. The link carries nothing after.
    std::string finish();

private:
    WanLink() = default;
    void assignAddresses(const std::string &device) const;

    NetworkNamespace _app;
    NetworkNamespace _nas;
    std::unique_ptr<ChildProcess> _forwarder;
};

} // namespace ksv::testing
