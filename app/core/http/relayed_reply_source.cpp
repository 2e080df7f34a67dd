#include "core/http/relayed_reply_source.h"

namespace kestrova {

RelayedReplySource::RelayedReplySource(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method,
                                       QByteArray body)
    : _network(network), _request(std::move(request)), _method(std::move(method)), _body(std::move(body))
{
}

RelayedReplySource::~RelayedReplySource()
{
    if (!_reply)
        return;
    _reply->disconnect(this);
    if (!_reply->isFinished())
        _reply->abort();
    _reply->deleteLater();
}

void RelayedReplySource::start()
{
    _reply = _network.sendCustomRequest(_request, _method, _body);
    connect(_reply, &QNetworkReply::metaDataChanged, this, [this] { emit headArrived(head()); });
    connect(_reply, &QNetworkReply::uploadProgress, this, &RelayedReplySource::onUploadProgress);
    connect(_reply, &QNetworkReply::requestSent, this, &RelayedReplySource::requestSent);
    connect(_reply, &QNetworkReply::readyRead, this, [this] { emit bodyArrived(_reply->readAll()); });
    connect(_reply, &QNetworkReply::finished, this, &RelayedReplySource::onFinished);
}

void RelayedReplySource::abort()
{
    if (_reply)
        _reply->abort();
}

ReplyHead RelayedReplySource::head() const
{
    return {_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute), _reply->rawHeaderPairs(), _reply->url()};
}

void RelayedReplySource::onUploadProgress(qint64 sent, qint64 total)
{
    // Qt's closing (0, 0) and the last bytes always go on.
    const bool last = sent <= 0 || sent >= total;
    if (!last && sent - _reportedSent < progressStep)
        return;
    _reportedSent = sent;
    emit sendProgressed(sent, total);
}

void RelayedReplySource::onFinished()
{
    // An aborted reply is closed and has nothing left to read.
    if (_reply->isOpen() && _reply->bytesAvailable() > 0)
        emit bodyArrived(_reply->readAll());
    emit ended({head(), _reply->error(), _reply->errorString()});
}

} // namespace kestrova
