#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <stdexcept>

namespace kestrova {

// The bytes on a connection are not an HTTP/1.1 answer.
class Http1ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one HTTP/1.1 answer from the bytes of a connection, however they are
// split: the status line and headers (interim 1xx answers are skipped), then
// a body delimited by Content-Length, by chunks, or by the end of the
// connection.
class Http1AnswerParser {
public:
    using Header = QPair<QByteArray, QByteArray>;

    // What one head may hold; only a broken peer sends more.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    // Takes the next bytes; throws Http1ProtocolError on a broken answer.
    // Bytes after the end of the answer are refused the same way: nothing
    // was asked for them. Bytes that are all body become the body as they
    // are, not copied.
    void feed(const QByteArray &bytes);
    // The peer closed the connection: ends a body that runs until then, and
    // throws Http1ProtocolError when the answer is cut short.
    void finishAtClose();

    bool hasHead() const { return _state != State::head; }
    bool isComplete() const { return _state == State::done; }
    int status() const { return _status; }
    const QList<Header> &headers() const { return _headers; }
    // Body bytes decoded and not taken yet.
    QByteArray takeBody() { return std::exchange(_body, {}); }
    // Once complete: the connection may carry another request.
    bool keepsConnection() const { return _keepsConnection; }

private:
    enum class State { head, sizedBody, chunkSize, chunkData, chunkEnd, trailer, bodyUntilClose, done };

    bool takesWholeAsBody(const QByteArray &bytes) const;
    bool readHead();
    void takeHead(QByteArrayView head);
    void startBody();
    // Reads a line ending in LF from the pending bytes, without the line end.
    bool takeLine(QByteArray &line);
    void readChunked();
    qsizetype takeBodyBytes(qsizetype wanted);
    QByteArray headerValue(QByteArrayView name) const;

    State _state = State::head;
    QByteArray _pending;
    qsizetype _pendingAt = 0;
    int _status = 0;
    bool _http10 = false;
    QList<Header> _headers;
    qint64 _bodyLeft = 0;
    QByteArray _body;
    bool _keepsConnection = false;
};

} // namespace kestrova
