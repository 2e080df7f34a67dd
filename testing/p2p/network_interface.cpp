/*
 * Configures interfaces of the calling thread's network namespace through ioctl requests and /proc
 * files. assignAddress, bringUp, awaitRunning and lengthenTransmitQueue each open a short-lived
 * datagram control socket, whose requests act on the namespace it was opened in. A refused request
 * becomes LinkUnavailable carrying strerror(errno). Interfaces are addressed by name throughout,
 * so a device made by openTun is then configured and read back by that name.
 */
#include "p2p/network_interface.h"

#include "p2p/network_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ksv::testing {
namespace {

// A 30-bit prefix: a /30 network has just two usable host addresses, one for each end of a
// point-to-point link.
constexpr char prefixMask[] = "255.255.255.252";

// Reads errno when called, so no system call may run between the failure and this call; openTun
// restores errno after its close for this reason.
[[noreturn]] void refused(const std::string &what, const std::string &name)
{
    throw LinkUnavailable("cannot " + what + " " + name + ": " + std::strerror(errno));
}

ifreq requestFor(const std::string &name)
{
    ifreq request{};
    // Copies at most IFNAMSIZ - 1 bytes into the zeroed request, so the name stays terminated; a
    // longer name is cut short without notice.
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    return request;
}

// An IPv4 socket of this namespace, for the interface requests.
class ControlSocket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of programs started while it is open.
    ControlSocket() : _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        if (_fd < 0)
            refused("open", "a control socket");
    }
    ~ControlSocket() { ::close(_fd); }
    ControlSocket(const ControlSocket &) = delete;
    ControlSocket &operator=(const ControlSocket &) = delete;

    void request(unsigned long code, ifreq &request, const std::string &what) const
    {
        // The ioctl may fill `request` (reads) or take it (writes); on failure the message names
        // the interface from ifr_name.
        if (::ioctl(_fd, code, &request) != 0)
            refused(what, request.ifr_name);
    }

private:
    int _fd;
};

void setIpv4(const ControlSocket &control, const std::string &name, unsigned long code, const char *text,
             const std::string &what)
{
    ifreq request = requestFor(name);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, text, &address.sin_addr) != 1)
        throw std::invalid_argument(std::string("not an IPv4 address: ") + text);
    // ifr_addr is a generic sockaddr; the whole sockaddr_in, family included, is copied in, as
    // SIOCSIFADDR and SIOCSIFNETMASK take it.
    std::memcpy(&request.ifr_addr, &address, sizeof address);
    control.request(code, request, what);
}

} // namespace

int openTun(const std::string &name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        refused("open", "/dev/net/tun");
    ifreq request = requestFor(name);
    // IFF_NO_PI drops the packet-information prefix, so each read or write on the descriptor is
    // one bare IP packet.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        // close can change errno, so the ioctl's error is kept and put back for refused to report.
        const int error = errno;
        ::close(fd);
        errno = error;
        refused("make the TUN device", name);
    }
    return fd;
}

void assignAddress(const std::string &name, const std::string &address)
{
    const ControlSocket control;
    setIpv4(control, name, SIOCSIFADDR, address.c_str(), "give an address to");
    setIpv4(control, name, SIOCSIFNETMASK, prefixMask, "give a netmask to");
}

void bringUp(const std::string &name)
{
    const ControlSocket control;
    ifreq request = requestFor(name);
    // Reads the current flags first and only adds IFF_UP, so every other flag is written back as
    // it was.
    control.request(SIOCGIFFLAGS, request, "read the flags of");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    control.request(SIOCSIFFLAGS, request, "bring up");
}

void awaitRunning(const std::string &name)
{
    constexpr auto pollInterval = std::chrono::milliseconds(5);
    constexpr auto patience = std::chrono::seconds(5);
    const ControlSocket control;
    // Flags are polled every 5 ms for at most 5 s; a flag read that fails throws at once instead
    // of waiting out the deadline.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        ifreq request = requestFor(name);
        control.request(SIOCGIFFLAGS, request, "read the flags of");
        if (request.ifr_flags & IFF_RUNNING)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw LinkUnavailable(name + " did not start running");
        std::this_thread::sleep_for(pollInterval);
    }
}

void lengthenTransmitQueue(const std::string &name, int packets)
{
    const ControlSocket control;
    ifreq request = requestFor(name);
    request.ifr_qlen = packets;
    control.request(SIOCSIFTXQLEN, request, "lengthen the transmit queue of");
}

std::uint64_t transmitDrops(const std::string &name)
{
    // "<name>:", eight counters of what it received, then bytes, packets, errors and drops of what it sent.
    constexpr int transmitDropsField = 11;
    // /proc/thread-self shows this thread's namespace, which can differ from the process's after
    // setns.
    std::ifstream devices("/proc/thread-self/net/dev");
    for (std::string line; std::getline(devices, line);) {
        std::istringstream fields(line);
        std::string label;
        // Only the line whose first token is the name with a colon attached, e.g. "tun0:", is
        // read; header lines and other interfaces are skipped.
        if (!(fields >> label) || label != name + ":")
            continue;
        std::uint64_t value = 0;
        // Each extraction overwrites `value`, so after indices 0 to 11 it holds the last one read,
        // the sent drops.
        for (int field = 0; field <= transmitDropsField; ++field)
            fields >> value;
        return value;
    }
    // Also reached when the interface lives in another namespace than this thread's.
    throw std::runtime_error("no interface " + name);
}

void disableIpv6(const std::string &name)
{
    // Writes through a temporary stream; where the file cannot be opened, as without IPv6, the
    // write just fails and nothing is reported.
    std::ofstream("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6") << "1\n";
}

} // namespace ksv::testing
