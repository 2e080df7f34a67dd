#include "p2p/wan_link.h"

#include "p2p/network_interface.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ksv::testing {
namespace {

using namespace std::chrono_literals;

constexpr char deviceName[] = "ksvlink";
constexpr char ipProgram[] = "/usr/sbin/ip";
// Above the descriptors the forwarder is handed, so that handing one over
// never overwrites the other.
constexpr int lowestKeptDescriptor = 10;
// About 60 ms of full packets at 1 Gbit/s: the forwarder may be late when it
// shares a core, and the link's own queue, not the device's, is to drop.
constexpr int tunTransmitQueue = 5000;

// A descriptor that closes with its scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(::fcntl(fd, F_DUPFD_CLOEXEC, lowestKeptDescriptor)) { ::close(fd); }
    ~Descriptor() { ::close(_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

} // namespace

std::unique_ptr<WanLink> WanLink::emulated(const std::string &forwarderProgram, const LinkShape &shape)
{
    std::unique_ptr<WanLink> link(new WanLink);
    const auto tunIn = [](const NetworkNamespace &space) {
        const NetworkNamespace::Entered inside(space);
        const int fd = openTun(deviceName);
        lengthenTransmitQueue(deviceName, tunTransmitQueue);
        return fd;
    };
    // The devices last while a descriptor holds them: these until the forwarder has its own.
    const Descriptor appTun(tunIn(link->_app));
    const Descriptor nasTun(tunIn(link->_nas));
    link->assignAddresses(deviceName);
    link->_forwarder = std::make_unique<ChildProcess>(forwarderProgram, shape.toArguments(),
                                                      std::vector<int>{appTun.get(), nasTun.get()});
    const auto ready = link->_forwarder->readLine(10s);
    if (!ready || *ready != "ready")
        throw std::runtime_error("the link forwarder " + forwarderProgram + " did not start");
    return link;
}

std::unique_ptr<WanLink> WanLink::veth()
{
    std::unique_ptr<WanLink> link(new WanLink);
    {
        const NetworkNamespace::Entered inside(link->_app);
        ChildProcess ip(ipProgram, {"link", "add", deviceName, "type", "veth", "peer", "name", deviceName, "netns",
                                    link->_nas.path()});
        if (ip.wait(10s) != 0)
            throw LinkUnavailable("ip could not make a veth pair between two network namespaces");
    }
    link->assignAddresses(deviceName);
    return link;
}

WanLink::~WanLink() = default;

std::string WanLink::finish()
{
    if (!_forwarder)
        return {};
    std::string drops = "; dropped by the TUN devices:";
    for (const auto &[space, side] : {std::pair{&_app, " application side "}, std::pair{&_nas, ", NAS side "}}) {
        const NetworkNamespace::Entered inside(*space);
        drops += side + std::to_string(transmitDrops(deviceName));
    }
    _forwarder->interrupt(SIGTERM);
    std::string counts = _forwarder->readLine(10s).value_or("the forwarder said nothing");
    _forwarder.reset();
    return counts + drops;
}

void WanLink::assignAddresses(const std::string &device) const
{
    for (const auto &[space, address] : {std::pair{&_app, appAddress}, std::pair{&_nas, nasAddress}}) {
        const NetworkNamespace::Entered inside(*space);
        disableIpv6(device);
        assignAddress(device, address);
        bringUp(device);
    }
    for (const NetworkNamespace *space : {&_app, &_nas}) {
        const NetworkNamespace::Entered inside(*space);
        awaitRunning(device);
    }
}

} // namespace ksv::testing
