/*
 * Drives one request through a Qt reply. start() builds the QNetworkRequest from the options,
 * hands it to HttpNetwork, and wires the reply's signals to handlers that mark the exchange
 * connected, sent and answered. Clock timers abort the reply when connecting or a silence lasts
 * too long; the reason is kept in _abortedWith so onFinished reports it instead of Qt's abort
 * error. Every outcome ends in finishWith or in onFinished setting _finished, each followed by
 * progressed, on which the consumer reads headers, body and failure.
 */
#include "core/http/http_exchange.h"

#include "core/http/http_response.h"
#include "core/http/relayed_reply.h"

#include <QNetworkRequest>

#include <utility>

namespace kestrova {
namespace {

// Qt reports HTTP error statuses as reply errors too (400 as an invalid
// operation, 407 as a proxy error …); only these mean that the exchange itself
// broke after an answer began.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers its network-layer failures 1 to 99; the two protocol errors mean the reply itself
    // could not be used.
    const int code = error;
    return (code >= 1 && code <= 99) || error == QNetworkReply::ProtocolUnknownError
           || error == QNetworkReply::ProtocolFailure;
}

bool isFollowedRedirect(int status, const QNetworkReply &reply)
{
    // A redirect status without a Location header cannot be followed, so it counts as the final
    // answer.
    return isRedirectStatus(status) && reply.hasRawHeader("Location");
}

} // namespace

HttpExchange::HttpExchange(std::shared_ptr<HttpNetwork> network, Clock &clock, RequestOptions options)
    : _network(std::move(network)), _clock(clock), _options(std::move(options))
{
}

HttpExchange::~HttpExchange()
{
    // Dropped first so a late cancel signal cannot reach an exchange being destroyed.
    QObject::disconnect(_cancelConnection);
    if (_reply) {
        // Cutting the reply's links to this object before abort keeps the finished signal that
        // abort emits away from a half-destroyed exchange.
        _reply->disconnect(this);
        if (!_reply->isFinished())
            _reply->abort();
        _reply->deleteLater();
    }
}

QUrl HttpExchange::realUri() const
{
    // After followed redirects the reply's URL is the one finally answered; before start it is the
    // requested one.
    return _reply ? _reply->url() : _options.uri();
}

bool HttpExchange::hasBody() const
{
    if (isStreamed())
        return _reply && _reply->bytesAvailable() > 0;
    return !_body.isEmpty();
}

QByteArray HttpExchange::takeBody()
{
    // Whole bodies are handed over in one piece and the buffer is left empty.
    if (!isStreamed() || !_reply)
        return std::exchange(_body, {});
    QByteArray chunk = takeStreamedBlock();
    if (!chunk.isEmpty()) {
        reportReceived(chunk.size());
        // Reading frees the buffer and lets Qt receive again: the wait for more
        // starts now, not when the reader last fell behind.
        if (!_finished)
            restartReceiveTimer();
    }
    return chunk;
}

// A relayed reply hands over the blocks as its worker read them; Qt's own
// reply copies them out.
QByteArray HttpExchange::takeStreamedBlock()
{
    if (auto *relayed = qobject_cast<RelayedReply *>(_reply.data()))
        return relayed->takeBlock();
    return _reply->readAll();
}

void HttpExchange::start()
{
    if (_options.cancelToken && _options.cancelToken->isCancelled()) {
        // A token cancelled beforehand fails the exchange at once, with no network traffic.
        finishWith(HttpError(HttpErrorType::cancel, _options, _options.cancelToken->reason()));
        return;
    }
    if (_options.cancelToken) {
        // The connection is kept so finishWith and the destructor can drop it; abort ignores the
        // signal once the exchange has finished.
        _cancelConnection = connect(_options.cancelToken.get(), &CancelToken::cancelled, this, [this] {
            abort(HttpErrorType::cancel, _options.cancelToken->reason());
        });
    }

    QNetworkRequest request(_options.uri());
    // Every upload step counts as activity; Qt would drop some.
    request.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
    for (const auto &field : _options.headers.fields())
        request.setRawHeader(field.first.toUtf8(), field.second.toUtf8());
    const RequestBody &body = _options.body;
    // A Content-Type set in the options wins over the body's own type.
    if (!body.isNone() && !_options.headers.contains(QStringLiteral("Content-Type")))
        request.setHeader(QNetworkRequest::ContentTypeHeader, body.contentType());

    switch (body.kind()) {
    case RequestBody::Kind::none:
        _reply = _network->send(request, _options.method, isStreamed());
        break;
    case RequestBody::Kind::bytes:
    case RequestBody::Kind::json:
        _reply = _network->send(request, _options.method, body.bytes(), isStreamed());
        break;
    case RequestBody::Kind::stream:
        // _upload owns the device for as long as the reply may read from it; the reply only gets
        // the raw pointer.
        _upload = body.openStream();
        if (!_upload) {
            finishWith(HttpError(HttpErrorType::unknown, _options, QStringLiteral("The request body could not be opened")));
            return;
        }
        // A negative length means unknown: no Content-Length is set and upload buffering stays on.
        if (body.streamLength() >= 0) {
            request.setHeader(QNetworkRequest::ContentLengthHeader, body.streamLength());
            // Send while reading instead of holding the whole body in memory first.
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        }
        _reply = _network->send(request, _options.method, _upload.get());
        break;
    }
    // Caps Qt's read-ahead so a reader that falls behind stalls the connection instead of growing
    // memory.
    if (isStreamed())
        _reply->setReadBufferSize(streamReadBuffer);

    connect(_reply, &QNetworkReply::requestSent, this, &HttpExchange::onRequestSent);
    // A sent byte proves the connection is up. With total 1000, (400, 1000) only marks it
    // connected, (1000, 1000) marks the request sent, and upload steps after that restart the
    // receive wait.
    connect(_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (sent > 0)
            onConnected();
        if (total > 0 && sent >= total)
            onRequestSent();
        else if (_sent)
            restartReceiveTimer();
        // Qt reports (0, 0) once the upload is over; that is no progress.
        if (_options.onSendProgress && (sent > 0 || total > 0))
            _options.onSendProgress(sent, total);
    });
    connect(_reply, &QNetworkReply::metaDataChanged, this, &HttpExchange::onMetaData);
    connect(_reply, &QNetworkReply::readyRead, this, &HttpExchange::onReadyRead);
    connect(_reply, &QNetworkReply::finished, this, &HttpExchange::onFinished);

    // A missing or zero connect limit starts no timer.
    const auto connectLimit = _options.connectTimeout.value_or(std::chrono::milliseconds{0});
    if (connectLimit.count() > 0) {
        _connectTimer = _clock.createTimer();
        _connectTimer->setSingleShot(true);
        connect(_connectTimer.get(), &Timer::timeout, this, [this, connectLimit] {
            // Once any activity showed the connection up, a firing timer is ignored; otherwise the
            // stored error tells onFinished that the abort was a time-out.
            if (!_connected) {
                _abortedWith = HttpError::timedOut(HttpErrorType::connectionTimeout, _options, connectLimit);
                if (_reply)
                    _reply->abort();
            }
        });
        _connectTimer->start(connectLimit);
    }
}

void HttpExchange::abort(HttpErrorType type, const QString &message)
{
    // Aborts after the end are ignored, so the first outcome stands.
    if (_finished)
        return;
    _abortedWith = HttpError(type, _options, message);
    // With a reply, the failure is reported when its finished signal arrives; before start it is
    // reported right away.
    if (_reply)
        _reply->abort();
    else
        finishWith(*_abortedWith);
}

void HttpExchange::onConnected()
{
    if (_connected)
        return;
    _connected = true;
    if (_connectTimer)
        _connectTimer->stop();
}

void HttpExchange::onRequestSent()
{
    onConnected();
    // Once sent, further upload steps restart the receive wait.
    _sent = true;
    restartReceiveTimer();
}

void HttpExchange::onActivity()
{
    onConnected();
    // Headers or body bytes imply the request went out, even if requestSent was never signalled.
    _sent = true;
    restartReceiveTimer();
}

void HttpExchange::restartReceiveTimer()
{
    const auto limit = _options.receiveTimeout.value_or(std::chrono::milliseconds{0});
    // A limit of zero or less disables the time-out, and nothing restarts once finished.
    if (limit.count() <= 0 || _finished)
        return;
    // One timer is created and restarted on every activity, so the limit measures silence, not the
    // whole answer; with 10000 ms, bytes every 3 s never time out.
    if (!_receiveTimer) {
        _receiveTimer = _clock.createTimer();
        _receiveTimer->setSingleShot(true);
        connect(_receiveTimer.get(), &Timer::timeout, this, [this, limit] {
            if (_finished)
                return;
            _abortedWith = HttpError::timedOut(HttpErrorType::receiveTimeout, _options, limit);
            if (_reply)
                _reply->abort();
        });
    }
    _receiveTimer->start(limit);
}

void HttpExchange::onMetaData()
{
    onActivity();
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Headers are taken only once, from the first metadata that carries a status.
    if (!status.isValid() || _headersReady)
        return;
    const int code = status.toInt();
    // Interim headers of a redirect Qt will follow are skipped, so status and headers are those of
    // the final answer; under a manual policy the redirect is the answer.
    if (isFollowedRedirect(code, *_reply) && _network->redirectPolicy() != QNetworkRequest::ManualRedirectPolicy)
        return;
    _status = code;
    // set keeps one field per name, so a header repeated on the wire ends up with its last value
    // at its first position.
    _headers = {};
    for (const auto &pair : _reply->rawHeaderPairs())
        _headers.set(QString::fromLatin1(pair.first), QString::fromUtf8(pair.second));
    _headersReady = true;
    reserveForBody();
    emit progressed();
}

void HttpExchange::reserveForBody()
{
    // Streamed bodies are never gathered here, so nothing is reserved.
    if (isStreamed())
        return;
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    // Reserving the announced length avoids repeated growth as chunks append; a missing or zero
    // length reserves nothing.
    if (length.isValid() && length.toLongLong() > 0)
        _body.reserve(length.toLongLong());
}

// Copies Qt's buffered bytes once, straight into the body.
void HttpExchange::readIntoBody()
{
    const qint64 available = _reply->bytesAvailable();
    if (available <= 0)
        return;
    const qint64 before = _body.size();
    // An empty, unreserved buffer takes readAll's array whole; otherwise bytes land right after
    // those held. E.g. 5000 held and 3000 available: resized to 8000, read, then trimmed to 5000
    // plus the bytes actually read.
    if (before == 0 && _body.capacity() < available) {
        _body = _reply->readAll();
    } else {
        _body.resize(before + available);
        const qint64 read = _reply->read(_body.data() + before, available);
        _body.resize(before + std::max<qint64>(read, 0));
    }
    // Only the bytes actually added are reported.
    reportReceived(_body.size() - before);
}

void HttpExchange::onReadyRead()
{
    onActivity();
    // Streamed bytes stay in the reply until takeBody, so only the signal goes out.
    if (!isStreamed())
        readIntoBody();
    emit progressed();
}

// Counted here rather than from Qt's progress signal, which Qt throttles.
void HttpExchange::reportReceived(qint64 bytes)
{
    _received += bytes;
    if (_options.onReceiveProgress) {
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        // The total is -1 when the answer announces no length.
        _options.onReceiveProgress(_received, length.isValid() ? length.toLongLong() : -1);
    }
}

void HttpExchange::onFinished()
{
    if (_finished)
        return;
    if (_connectTimer)
        _connectTimer->stop();
    if (_receiveTimer)
        _receiveTimer->stop();
    // A stored time-out or cancel takes precedence over the error Qt reports for the abort.
    if (_abortedWith) {
        finishWith(*_abortedWith);
        return;
    }
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = _reply->error();
    // No status means no HTTP answer arrived, and a transport error means the answer broke off;
    // other Qt errors that come with a status, such as 404, pass as ordinary answers.
    if (!status.isValid() || isTransportError(error)) {
        const QString message = _reply->errorString();
        finishWith(HttpError(HttpErrorType::connectionError, _options, message));
        return;
    }
    // Headers not yet taken in onMetaData are captured here, so a finished answer always has its
    // status and headers.
    if (!_headersReady) {
        _headersReady = true;
        _status = status.toInt();
        for (const auto &pair : _reply->rawHeaderPairs())
            _headers.set(QString::fromLatin1(pair.first), QString::fromUtf8(pair.second));
    }
    // Picks up any bytes still buffered in the reply.
    if (!isStreamed())
        readIntoBody();
    _finished = true;
    emit progressed();
}

void HttpExchange::finishWith(HttpError failure)
{
    // Setting _finished here too makes late signals, timers and aborts find the exchange done.
    QObject::disconnect(_cancelConnection);
    if (_connectTimer)
        _connectTimer->stop();
    if (_receiveTimer)
        _receiveTimer->stop();
    _failure = std::move(failure);
    _finished = true;
    emit progressed();
}

} // namespace kestrova
