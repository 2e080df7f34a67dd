/*
 * Keeps idle connections keyed by origin. take removes a connection, and giveBack returns it or
 * drops it.
 */
#include "core/http/http1_connection_pool.h"

namespace kestrova {
namespace {

// Deleted once the signal under way, if any, has returned.
void drop(std::unique_ptr<Http1Connection> connection)
{
    if (connection) {
        // Cuts off every receiver, so a dropped connection emits nothing before its deferred
        // deletion.
        connection->disconnect();
        connection.release()->deleteLater();
    }
}

} // namespace

std::unique_ptr<Http1Connection> Http1ConnectionPool::take(const QUrl &url, const QSslConfiguration &tls)
{
    const auto found = _waiting.find(Http1Connection::originOf(url));
    if (found == _waiting.end())
        return open(url, tls);
    std::unique_ptr<Http1Connection> connection = std::move(found->second);
    _waiting.erase(found);
    // A connection may have closed, or received stray bytes, while it waited, so it is checked
    // again before reuse.
    if (connection->isReusable())
        return connection;
    drop(std::move(connection));
    return open(url, tls);
}

std::unique_ptr<Http1Connection> Http1ConnectionPool::open(const QUrl &url, const QSslConfiguration &tls)
{
    return std::make_unique<Http1Connection>(url, tls);
}

void Http1ConnectionPool::giveBack(std::unique_ptr<Http1Connection> connection)
{
    if (!connection->isReusable()) {
        drop(std::move(connection));
        return;
    }
    // Detaches the finished request's receivers from the idle connection.
    connection->disconnect();
    auto &waiting = _waiting[connection->origin()];
    // Only one connection waits per origin, so any earlier one is replaced and deleted.
    drop(std::move(waiting));
    waiting = std::move(connection);
}

} // namespace kestrova
