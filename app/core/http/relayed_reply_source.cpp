#include "core/http/relayed_reply_source.h"

#include "core/http/http1_connection_pool.h"
#include "core/http/http1_request_head.h"

namespace kestrova {

RelayedReplySource::RelayedReplySource(Http1ConnectionPool &connections, QNetworkRequest request, QByteArray method,
                                       QByteArray body)
    : _connections(connections), _request(std::move(request)), _method(std::move(method)), _body(std::move(body))
{
    _answerHead.url = _request.url();
}

RelayedReplySource::~RelayedReplySource()
{
    dropConnection();
}

void RelayedReplySource::start()
{
    try {
        _head = http1RequestHead(_request, _method, _body.size());
    } catch (const Http1ProtocolError &error) {
        emit ended({_answerHead, QNetworkReply::ProtocolInvalidOperationError, QString::fromUtf8(error.what())});
        return;
    }
    sendOn(_connections.take(_request.url(), _request.sslConfiguration()));
}

void RelayedReplySource::abort()
{
    dropConnection();
}

void RelayedReplySource::sendOn(std::unique_ptr<Http1Connection> connection)
{
    _connection = std::move(connection);
    _reportedSent = 0;
    connect(_connection.get(), &Http1Connection::bodySent, this, &RelayedReplySource::onBodySent);
    connect(_connection.get(), &Http1Connection::headArrived, this, &RelayedReplySource::onHead);
    connect(_connection.get(), &Http1Connection::bodyArrived, this, &RelayedReplySource::bodyArrived);
    connect(_connection.get(), &Http1Connection::ended, this, &RelayedReplySource::onEnded);
    _connection->send(_head, _body);
}

void RelayedReplySource::onBodySent(qint64 sent, qint64 total)
{
    const bool last = sent >= total;
    if (!last && sent - _reportedSent < progressStep)
        return;
    _reportedSent = sent;
    emit sendProgressed(sent, total);
    if (last)
        emit requestSent();
}

void RelayedReplySource::onHead(int status, const QList<QNetworkReply::RawHeaderPair> &headers)
{
    _answerHead.status = status;
    _answerHead.headers = headers;
    emit headArrived(_answerHead);
}

void RelayedReplySource::onEnded(QNetworkReply::NetworkError error, const QString &errorString, bool answerBegan)
{
    if (error != QNetworkReply::NoError && !answerBegan && _connection->isReused()) {
        dropConnection();
        sendOn(Http1ConnectionPool::open(_request.url(), _request.sslConfiguration()));
        return;
    }
    if (error == QNetworkReply::NoError) {
        _connection->disconnect(this);
        _connections.giveBack(std::move(_connection));
    } else {
        dropConnection();
    }
    emit ended({_answerHead, error, errorString});
}

void RelayedReplySource::dropConnection()
{
    if (!_connection)
        return;
    _connection->disconnect(this);
    _connection->abort();
    // Not deleted here: it may be the sender of the signal under way.
    _connection.release()->deleteLater();
}

} // namespace kestrova
