/*
 * Implements open. cannotOpen refuses, and staysOpen only records the address. posts builds the
 * callback URL from the address's port, puts the state into a copy of the session and reserves an
 * Exchange slot. It then detaches a coroutine that sends an OPTIONS preflight and then the JSON
 * POST, filling the slot as each reply arrives. A slot therefore stays at its zero defaults until
 * the event loop has delivered the replies.
 */
#include "support/fake_login_page_opener.h"

#include "platform/async/detach.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace kestrova::testing {
namespace {

// Both requests carry the page origin as their Origin header, which is what the server's CORS
// check compares.
QNetworkRequest callbackRequest(const QUrl &callback, const QString &origin)
{
    QNetworkRequest request(callback);
    request.setRawHeader("Origin", origin.toUtf8());
    return request;
}

} // namespace

bool FakeLoginPageOpener::open(const QUrl &address)
{
    if (_page == Page::cannotOpen)
        return false;
    _opened.append(address);
    if (_page == Page::staysOpen)
        return true;

    const QUrlQuery query(address);
    const QUrl callback(QStringLiteral("http://127.0.0.1:%1/callback").arg(query.queryItemValue(QStringLiteral("port"))));
    Json session = _session;
    // A state set with setPostedState wins over the one in the address.
    session["state"] = json::utf8(_postedState.value_or(query.queryItemValue(QStringLiteral("state"))));
    _exchanges.emplace_back();
    // The coroutine keeps an index, not a reference, because later open calls can grow _exchanges
    // and move its elements.
    const std::size_t index = _exchanges.size() - 1;

    detach(
        [](FakeLoginPageOpener *self, QUrl callback, QByteArray body, std::size_t index) -> QCoro::Task<> {
            // The replies belong to the opener's network manager: a test that
            // ends first takes them along, and this stops.
            QPointer<QNetworkAccessManager> network(&self->_network);
            QNetworkRequest preflight = callbackRequest(callback, self->_pageOrigin);
            preflight.setRawHeader("Access-Control-Request-Method", "POST");
            preflight.setRawHeader("Access-Control-Request-Headers", "content-type");
            QNetworkReply *answered = co_await network->sendCustomRequest(preflight, "OPTIONS");
            // When the manager has been destroyed with the opener, self is gone as well, so this
            // stops before touching it.
            if (!network)
                co_return;
            self->_exchanges[index].preflightStatus = answered->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            self->_exchanges[index].allowedOrigin = answered->rawHeader("Access-Control-Allow-Origin");
            answered->deleteLater();

            QNetworkRequest post = callbackRequest(callback, self->_pageOrigin);
            post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            QNetworkReply *posted = co_await network->post(post, body);
            if (!network)
                co_return;
            self->_exchanges[index].status = posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            self->_exchanges[index].body = posted->readAll();
            posted->deleteLater();
        }(this, callback, QByteArray::fromStdString(json::compactUtf8(session)), index),
        nullptr, QStringLiteral("test"));
    return true;
}

} // namespace kestrova::testing
