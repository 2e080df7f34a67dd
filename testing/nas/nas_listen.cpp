/*
 * Binds an httplib server for a fake NAS on a loopback host. The port is chosen by the system,
 * fixed, or the first free one from 7070 to 7079, and the function throws when none can be had.
 */
#include "nas/nas_listen.h"

#include <httplib.h>

#include <QHostAddress>
#include <QString>

#include <stdexcept>
#include <string>

namespace kestrova::testing {

int bindNasServer(httplib::Server &server, const NasListen &listen)
{
    // Test peers never listen beyond this computer.
    if (!QHostAddress(QString::fromStdString(listen.host)).isLoopback())
        throw std::invalid_argument("fake NAS host is not a loopback address: " + listen.host);
    // SO_REUSEADDR lets a port left in TIME_WAIT by an earlier server be bound again at once.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    switch (listen.choice) {
    case NasListen::Port::system: {
        const int port = server.bind_to_any_port(listen.host);
        // A port of 0 or less means the bind failed.
        if (port > 0)
            return port;
        throw std::runtime_error("fake NAS found no free port on " + listen.host);
    }
    case NasListen::Port::fixed:
        if (server.bind_to_port(listen.host, listen.port))
            return listen.port;
        throw std::runtime_error("fake NAS could not bind " + listen.host + ":" + std::to_string(listen.port)
                                 + " (is the port in use?)");
    case NasListen::Port::firstFreeNasPort:
        // Ports are tried in order: with 7070 and 7071 held, 7072 is taken.
        for (int port = 7070; port <= 7079; ++port) {
            if (server.bind_to_port(listen.host, port))
                return port;
        }
        throw std::runtime_error("fake NAS could not bind any of the ports 7070 to 7079 on " + listen.host);
    }
    // Reached only with a value outside the enum.
    throw std::logic_error("unknown port choice");
}

} // namespace kestrova::testing
