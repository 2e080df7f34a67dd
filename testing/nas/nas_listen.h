#pragma once

#include <QString>

#include <string>

namespace httplib {
class Server;
}

namespace kestrova::testing {

// Where a fake NAS listens: a loopback address (the whole of 127/8 is
// loopback, so every instance can have its own) and a port.
struct NasListen {
    enum class Port { system, fixed, firstFreeNasPort };

    std::string host = "127.0.0.1";
    Port choice = Port::system;
    int port = 0; // with `fixed`

    static NasListen onSystemPort(std::string host = "127.0.0.1") { return {std::move(host), Port::system, 0}; }
    static NasListen onPort(std::string host, int port) { return {std::move(host), Port::fixed, port}; }
    // Like the NAS server: the first port of 7070 to 7079 nobody holds.
    static NasListen onFirstFreeNasPort(std::string host = "127.0.0.1")
    {
        return {std::move(host), Port::firstFreeNasPort, 0};
    }
};

// The certificate and key of a NAS served over HTTPS (its tunnel or custom
// domain), as PEM files.
struct NasTls {
    QString certificatePath;
    QString keyPath;
};

// Binds `server` as `listen` asks and gives the port; throws when the host is
// not a loopback address or no port could be bound. Ports are bound without
// SO_REUSEPORT, so a port someone holds counts as taken.
int bindNasServer(httplib::Server &server, const NasListen &listen);

} // namespace kestrova::testing
