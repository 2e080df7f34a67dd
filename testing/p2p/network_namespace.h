#pragma once

#include <stdexcept>
#include <string>

namespace ksv::testing {

// The system lets this process make no network namespace or device of its own
// (no privilege, no TUN driver).
class LinkUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A network namespace of its own, with nothing but a loopback interface (up).
// It has no name: the kernel removes it once neither this object nor a
// process or device inside holds it, so a failed or killed run leaves
// nothing behind on the host.
class NetworkNamespace {
public:
    // Throws LinkUnavailable.
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace &) = delete;
    NetworkNamespace &operator=(const NetworkNamespace &) = delete;

    // Where other programs can open it (ip's "netns" takes a path).
    std::string path() const;

    // The calling thread inside a namespace while this lives. Sockets,
    // devices, threads and processes the thread makes meanwhile belong to it.
    class Entered {
    public:
        explicit Entered(const NetworkNamespace &space);
        ~Entered();
        Entered(const Entered &) = delete;
        Entered &operator=(const Entered &) = delete;

    private:
        int _previous;
    };

private:
    int _fd = -1;
};

} // namespace ksv::testing
