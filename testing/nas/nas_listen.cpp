#include "nas/nas_listen.h"

#include <httplib.h>

#include <QHostAddress>
#include <QString>

#include <stdexcept>

namespace kestrova::testing {

int bindNasServer(httplib::Server &server, const NasListen &listen)
{
    // Test peers never listen beyond this computer.
    if (!QHostAddress(QString::fromStdString(listen.host)).isLoopback())
        throw std::invalid_argument("fake NAS host is not a loopback address: " + listen.host);
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    switch (listen.choice) {
    case NasListen::Port::system: {
        const int port = server.bind_to_any_port(listen.host);
        if (port > 0)
            return port;
        break;
    }
    case NasListen::Port::fixed:
        if (server.bind_to_port(listen.host, listen.port))
            return listen.port;
        break;
    case NasListen::Port::firstFreeNasPort:
        for (int port = 7070; port <= 7079; ++port) {
            if (server.bind_to_port(listen.host, port))
                return port;
        }
        break;
    }
    throw std::runtime_error("fake NAS could not bind on " + listen.host);
}

} // namespace kestrova::testing
