#pragma once

#include "platform/json/json.h"

#include <QObject>
#include <QTcpServer>

#include <functional>
#include <stdexcept>

namespace kestrova {

class LoopbackServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A one-shot HTTP server on 127.0.0.1 (port chosen by the system) that
// receives the JSON object a sign-in page posts to "/callback". It decides on
// a request from its head before it reads any body: a body without a declared
// length, or a longer one than 65536 bytes, is refused (413) unread. Every
// answer allows the given origin (CORS) and closes the connection.
//
// "OPTIONS" (any path) -> 204 with the preflight headers; "POST /callback"
// with a strict UTF-8 JSON object that `accepts` takes -> 200 {"ok":true},
// then `onAccepted` with the object; a body that is no such object -> 403;
// anything else -> 404.
class LoopbackCallbackServer : public QObject {
    Q_OBJECT
public:
    using Acceptor = std::function<bool(const Json &object)>;
    using AcceptedHandler = std::function<void(const Json &object)>;

    static constexpr qint64 maxBodyBytes = 65536;
    static constexpr qint64 maxHeadBytes = 16384;

    LoopbackCallbackServer(QString allowedOrigin, Acceptor accepts, AcceptedHandler onAccepted,
                           QObject *parent = nullptr);
    ~LoopbackCallbackServer() override;

    // Binds the server; throws LoopbackServerError when it cannot.
    void listen();
    quint16 port() const { return _server.serverPort(); }
    // Stops listening and drops every open connection.
    void close();

private:
    friend class LoopbackCallbackExchange;

    QTcpServer _server;
    QString _allowedOrigin;
    Acceptor _accepts;
    AcceptedHandler _onAccepted;
};

} // namespace kestrova
