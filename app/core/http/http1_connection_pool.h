#pragma once

#include "core/http/http1_connection.h"

#include <QObject>

#include <map>
#include <memory>

namespace kestrova {

// The connections of one thread that wait for their next request: at most
// one per origin, the one that ended last. Lives and dies on that thread.
class Http1ConnectionPool : public QObject {
    Q_OBJECT
public:
    // The waiting connection to the origin of `url` while it is still open,
    // else a new one.
    std::unique_ptr<Http1Connection> take(const QUrl &url, const QSslConfiguration &tls);
    // A new connection to the origin of `url`.
    static std::unique_ptr<Http1Connection> open(const QUrl &url, const QSslConfiguration &tls);
    // Keeps a connection that may carry another request; drops any other.
    void giveBack(std::unique_ptr<Http1Connection> connection);

private:
    std::map<QString, std::unique_ptr<Http1Connection>> _waiting;
};

} // namespace kestrova
