/*
 * Mirrors on the caller's thread a request that a RelayedReplySource runs on the worker's thread.
 * The constructor moves the source to the worker thread, connects its signals back and queues
 * start. takeHead, takeBody and takeEnd turn those events into Qt reply state. readData and
 * takeBlock hand out the queued blocks and report every consumed count back through tellConsumed,
 * so the source can read on. After the reply has finished, by its end or an abort, later events
 * from the source are ignored.
 */
#include "core/http/relayed_reply.h"

#include "core/http/worker_network.h"

#include <cstring>

namespace kestrova {

RelayedReply::RelayedReply(std::shared_ptr<WorkerNetwork> network, const QNetworkRequest &request,
                           const QByteArray &method, std::optional<QByteArray> body)
    : _network(std::move(network)), _source(new RelayedReplySource(_network->connections(), request, method, std::move(body)))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    // Opening read-only lets callers read the answer through QIODevice::read, which lands in
    // readData.
    open(QIODevice::ReadOnly);

    _source->moveToThread(&_network->thread());
    // Queued, as the source lives on the worker thread: events arrive in the
    // order it sent them, and none once this reply is gone.
    connect(_source, &RelayedReplySource::headArrived, this, &RelayedReply::takeHead);
    // After an abort the reply is already finished, so late progress and requestSent events are
    // dropped.
    connect(_source, &RelayedReplySource::sendProgressed, this, [this](qint64 sent, qint64 total) {
        if (!isFinished())
            emit uploadProgress(sent, total);
    });
    connect(_source, &RelayedReplySource::requestSent, this, [this] {
        if (!isFinished())
            emit requestSent();
    });
    connect(_source, &RelayedReplySource::bodyArrived, this, &RelayedReply::takeBody);
    connect(_source, &RelayedReplySource::ended, this, &RelayedReply::takeEnd);
    // Queued, so start runs in the worker's event loop only after every connection above exists.
    QMetaObject::invokeMethod(_source, &RelayedReplySource::start, Qt::QueuedConnection);
}

RelayedReply::~RelayedReply()
{
    // Aborts the worker's reply if it is still under way.
    _source->deleteLater();
}

// Finishes at once on this thread, while the source's abort is only queued; any event the source
// sends before it stops hits isFinished and is ignored.
void RelayedReply::abort()
{
    if (isFinished())
        return;
    QMetaObject::invokeMethod(_source, &RelayedReplySource::abort, Qt::QueuedConnection);
    close();
    setError(OperationCanceledError, tr("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

// Counts the blocks held here plus whatever QIODevice already buffered.
qint64 RelayedReply::bytesAvailable() const
{
    return _unreadBytes + QNetworkReply::bytesAvailable();
}

// Hands out the whole front block, or its rest after a partial readData, e.g. a 4096-byte block
// read up to 1000 returns 3096 bytes and resets the offset.
QByteArray RelayedReply::takeBlock()
{
    if (_unread.empty())
        return {};
    QByteArray block = std::move(_unread.front());
    _unread.pop_front();
    if (_unreadFrom > 0)
        block = block.sliced(std::exchange(_unreadFrom, 0));
    _unreadBytes -= block.size();
    tellConsumed(block.size());
    return block;
}

// Returns -1 only when the reply is finished and nothing waits, which marks the end of data; 0
// means wait. Example: maxSize 5000 with blocks of 3000 and 4000 copies 3000 and then 2000,
// leaving _unreadFrom at 2000 in the second block.
qint64 RelayedReply::readData(char *data, qint64 maxSize)
{
    if (_unread.empty())
        return isFinished() ? -1 : 0;
    qint64 read = 0;
    while (read < maxSize && !_unread.empty()) {
        const QByteArray &block = _unread.front();
        const qint64 length = std::min<qint64>(maxSize - read, block.size() - _unreadFrom);
        std::memcpy(data + read, block.constData() + _unreadFrom, length);
        read += length;
        _unreadFrom += length;
        if (_unreadFrom == block.size()) {
            _unread.pop_front();
            _unreadFrom = 0;
        }
    }
    _unreadBytes -= read;
    tellConsumed(read);
    return read;
}

void RelayedReply::takeHead(const ReplyHead &head)
{
    if (isFinished())
        return;
    // A followed redirect brings a new head: none of the old one stays.
    for (const QByteArray &name : rawHeaderList())
        setRawHeader(name, QByteArray());
    for (const auto &[name, value] : head.headers)
        setRawHeader(name, value);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
    setUrl(head.url);
    emit metaDataChanged();
}

void RelayedReply::takeBody(const QByteArray &bytes)
{
    if (isFinished())
        return;
    _unread.push_back(bytes);
    _unreadBytes += bytes.size();
    emit readyRead();
}

void RelayedReply::takeEnd(const ReplyEnd &end)
{
    if (isFinished())
        return;
    // Takes the head carried by the end only when no status was set yet, so a finished reply still
    // reports its status and URL.
    if (end.head.status.isValid() && !attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        takeHead(end.head);
    // The error is set before finished is emitted, so finished handlers can see it.
    if (end.error != NoError) {
        setError(end.error, end.errorString);
        emit errorOccurred(end.error);
    }
    setFinished(true);
    emit finished();
}

// The lambda runs on the worker thread, because _source is its context; it captures the source and
// not this reply.
void RelayedReply::tellConsumed(qint64 bytes)
{
    if (bytes > 0)
        QMetaObject::invokeMethod(_source, [source = _source, bytes] { source->consumed(bytes); }, Qt::QueuedConnection);
}

} // namespace kestrova
