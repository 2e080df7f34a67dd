#pragma once

#include "core/http/http_error.h"
#include "core/http/http_network.h"
#include "core/http/request_options.h"
#include "platform/time/clock.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kestrova {

// One request on the wire: sends it, enforces its connect and receive
// time-outs with the clock's timers, follows its cancel token, reports
// progress, and collects the answer. `progressed` fires whenever headers, body
// bytes or the end arrive.
//
// A whole body is read into one buffer sized from Content-Length. A streamed
// body stays in the reply's bounded buffers until the reader takes it, so a
// slow reader holds back the sender instead of the process buffering the
// whole file.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(std::shared_ptr<HttpNetwork> network, Clock &clock, RequestOptions options);
    ~HttpExchange() override;

    void start();
    // Ends the exchange now; it fails with `type`.
    void abort(HttpErrorType type, const QString &message);

    const RequestOptions &options() const { return _options; }
    bool hasHeaders() const { return _headersReady; }
    bool isFinished() const { return _finished; }
    // The failure that ended the exchange without an HTTP answer, once finished.
    const std::optional<HttpError> &failure() const { return _failure; }

    int statusCode() const { return _status; }
    const HttpHeaders &headers() const { return _headers; }
    QUrl realUri() const;
    // Body bytes received and not taken yet: the whole body, or for a
    // streamed answer the next chunk as it arrived.
    QByteArray takeBody();
    bool hasBody() const;

    // How much of a streamed answer Qt reads ahead of the reader.
    static constexpr qint64 streamReadBuffer = 1024 * 1024;

signals:
    void progressed();

private:
    void onConnected();
    void onRequestSent();
    void onActivity();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void finishWith(HttpError failure);
    void restartReceiveTimer();
    void reportReceived(qint64 bytes);
    bool isStreamed() const { return _options.responseType == ResponseType::stream; }
    void reserveForBody();
    void readIntoBody();
    QByteArray takeStreamedBlock();

    std::shared_ptr<HttpNetwork> _network;
    Clock &_clock;
    RequestOptions _options;
    std::unique_ptr<QIODevice> _upload;
    QPointer<QNetworkReply> _reply;
    std::unique_ptr<Timer> _connectTimer;
    std::unique_ptr<Timer> _receiveTimer;
    bool _connected = false;
    bool _sent = false;
    bool _headersReady = false;
    bool _finished = false;
    std::optional<HttpError> _abortedWith;
    std::optional<HttpError> _failure;
    int _status = 0;
    HttpHeaders _headers;
    QByteArray _body;
    qint64 _received = 0;
    QMetaObject::Connection _cancelConnection;
};

} // namespace kestrova
