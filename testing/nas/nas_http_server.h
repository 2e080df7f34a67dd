#pragma once

#include "nas/nas_listen.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kestrova::testing {

// The HTTP(S) server of a fake NAS: made with its transport, given its routes
// by the owner, then started where `NasListen` says on a thread of its own.
class NasHttpServer {
public:
    explicit NasHttpServer(const std::optional<NasTls> &tls = std::nullopt);
    ~NasHttpServer();
    NasHttpServer(const NasHttpServer &) = delete;
    NasHttpServer &operator=(const NasHttpServer &) = delete;

    httplib::Server &server() { return *_server; }
    // Binds and runs the accept loop; gives the port.
    int start(const NasListen &listen);
    // Ends the accept loop and waits for the server's workers.
    void stop();

    const std::string &host() const { return _host; }
    int port() const { return _port; }
    QString baseUrl() const;
    // "host:port", as a custom domain names it.
    QString authority() const;

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    std::string _host;
    int _port = 0;
    bool _tls = false;
};

} // namespace kestrova::testing
