/*
 * Runs one request on the worker thread. sendRequest builds the HTTP/1 request head, and sendOn
 * sends it on a connection taken from the pool, wiring that connection's signals to the handlers
 * here. onHead either follows a redirect, restarting sendRequest with the new URL, or passes the
 * head on. onBody counts unconsumed bytes and pauses the connection, and consumed resumes it.
 * onEnded resends on a newly opened connection when a reused one failed before any answer, hands a
 * good connection back to the pool, or ends with the error. On every other path, dropConnection
 * detaches and aborts the connection.
 */
#include "core/http/relayed_reply_source.h"

#include "core/http/http1_connection_pool.h"
#include "core/http/http1_request_head.h"
#include "core/http/http_response.h"

namespace kestrova {
namespace {

// Returns the first case-insensitive match; later duplicates are ignored.
std::optional<QByteArray> headerValue(const QList<QNetworkReply::RawHeaderPair> &headers, QByteArrayView name)
{
    for (const auto &[headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace

RelayedReplySource::RelayedReplySource(Http1ConnectionPool &connections, QNetworkRequest request, QByteArray method,
                                       std::optional<QByteArray> body)
    : _connections(connections), _request(std::move(request)), _method(std::move(method)), _body(std::move(body))
{
    // Starts as the requested address; each followed redirect replaces it.
    _answerHead.url = _request.url();
}

RelayedReplySource::~RelayedReplySource()
{
    dropConnection();
}

void RelayedReplySource::start()
{
    sendRequest();
}

void RelayedReplySource::abort()
{
    dropConnection();
}

void RelayedReplySource::consumed(qint64 bytes)
{
    // Resumes once under the limit, e.g. 4 MiB waiting minus 1 MiB consumed leaves 3 MiB, below
    // readAhead.
    _unconsumed -= bytes;
    if (_connection && _unconsumed < readAhead)
        _connection->resumeReading();
}

void RelayedReplySource::sendRequest()
{
    std::optional<qint64> bodyLength;
    if (_body)
        bodyLength = _body->size();
    try {
        // A head that cannot be built ends the reply before any connection is taken.
        _head = http1RequestHead(_request, _method, bodyLength);
    } catch (const Http1ProtocolError &error) {
        endWith(QNetworkReply::ProtocolInvalidOperationError, QString::fromUtf8(error.what()));
        return;
    }
    sendOn(_connections.take(_request.url(), _request.sslConfiguration()));
}

void RelayedReplySource::sendOn(std::unique_ptr<Http1Connection> connection)
{
    _connection = std::move(connection);
    // Reset on every connection, since a resend reports from zero again.
    _reportedSent = 0;
    connect(_connection.get(), &Http1Connection::bodySent, this, &RelayedReplySource::onBodySent);
    connect(_connection.get(), &Http1Connection::requestWritten, this, &RelayedReplySource::requestSent);
    connect(_connection.get(), &Http1Connection::headArrived, this, &RelayedReplySource::onHead);
    connect(_connection.get(), &Http1Connection::bodyArrived, this, &RelayedReplySource::onBody);
    connect(_connection.get(), &Http1Connection::ended, this, &RelayedReplySource::onEnded);
    _connection->send(_head, _body.value_or(QByteArray()));
}

void RelayedReplySource::onBodySent(qint64 sent, qint64 total)
{
    // With a 1 MiB step and 300 KiB writes, the first report comes at 1200 KiB and the next at
    // 2400 KiB; the last write (sent == total) always reports.
    if (sent < total && sent - _reportedSent < progressStep)
        return;
    _reportedSent = sent;
    emit sendProgressed(sent, total);
}

void RelayedReplySource::onHead(int status, const QList<QNetworkReply::RawHeaderPair> &headers)
{
    if (follows(status, headers)) {
        // follows already checked that Location exists, so the dereference holds.
        redirect(*headerValue(headers, "Location"));
        return;
    }
    _answerHead.status = status;
    _answerHead.headers = headers;
    emit headArrived(_answerHead);
}

void RelayedReplySource::onBody(const QByteArray &bytes)
{
    _unconsumed += bytes.size();
    // Bytes are still passed on after pausing; only further reading stops.
    if (_unconsumed >= readAhead)
        _connection->pauseReading();
    emit bodyArrived(bytes);
}

void RelayedReplySource::onEnded(QNetworkReply::NetworkError error, const QString &errorString, bool answerBegan)
{
    // Only a failure on a reused connection, before any answer began, is resent, and on a freshly
    // opened connection rather than one from the pool.
    if (error != QNetworkReply::NoError && !answerBegan && _connection->isReused()) {
        dropConnection();
        sendOn(Http1ConnectionPool::open(_request.url(), _request.sslConfiguration()));
        return;
    }
    if (error != QNetworkReply::NoError) {
        endWith(error, errorString);
        return;
    }
    // Detached first, so the pooled connection's later signals no longer reach this source.
    _connection->disconnect(this);
    _connections.giveBack(std::move(_connection));
    emit ended({_answerHead, error, errorString});
}

// Any body counts, even an empty one, since only its presence is checked.
bool RelayedReplySource::follows(int status, const QList<QNetworkReply::RawHeaderPair> &headers) const
{
    return !_body && isRedirectStatus(status) && headerValue(headers, "Location");
}

void RelayedReplySource::redirect(const QByteArray &location)
{
    const QUrl from = _request.url();
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    // Counted before the other checks, e.g. a limit of 2 ends on the third redirect.
    if (++_redirects > _request.maximumRedirectsAllowed()) {
        endWith(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return;
    }
    // QUrl keeps schemes in lower case.
    if (!to.isValid() || (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))) {
        endWith(QNetworkReply::ProtocolUnknownError, QStringLiteral("Redirected to an unsupported address"));
        return;
    }
    if (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http")) {
        endWith(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    // Credentials for one origin are not handed to another.
    if (Http1Connection::originOf(to) != Http1Connection::originOf(from))
        _request.setRawHeader("Authorization", QByteArray());
    _request.setUrl(to);
    _answerHead.url = to;
    // The old connection is aborted, not returned to the pool, and the head is built again from
    // the new URL.
    dropConnection();
    sendRequest();
}

void RelayedReplySource::endWith(QNetworkReply::NetworkError error, const QString &errorString)
{
    dropConnection();
    emit ended({_answerHead, error, errorString});
}

void RelayedReplySource::dropConnection()
{
    // Safe to call again once the connection is gone, since _connection is left null.
    if (!_connection)
        return;
    _connection->disconnect(this);
    _connection->abort();
    // Not deleted here: it may be the sender of the signal under way.
    _connection.release()->deleteLater();
}

} // namespace kestrova
