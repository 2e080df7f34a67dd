#pragma once

#include "core/http/http_client.h"
#include "platform/state/container.h"

#include <QObject>

#include <memory>

namespace kestrova {

class ActiveRoute;

// The client of the active NAS. Its base address is the active URL, or the
// local NAS address while there is none; the client is built anew whenever
// that address changes, and requests already under way finish on the old one.
// Interceptors in order: transfer time-out, offline guard, authentication
// (the active NAS's tokens; a refused renewal signs out), answer observer,
// bug-report recorder.
class ActiveNasDio : public QObject {
    Q_OBJECT
public:
    explicit ActiveNasDio(Container &container);

    // The client for the route as it is now, even before this object has
    // heard of a change that another listener of the route acts on first.
    const std::shared_ptr<HttpClient> &client();

signals:
    void clientChanged();

private:
    QString baseUrl() const;
    void rebuildIfMoved();
    std::shared_ptr<HttpClient> build(const QString &baseUrl);

    Container &_container;
    ActiveRoute &_route;
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<ActiveNasDio> dioProvider;

} // namespace kestrova
