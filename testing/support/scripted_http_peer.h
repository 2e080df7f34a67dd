#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QTcpServer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace kestrova::testing {

// An HTTP/1.1 peer on 127.0.0.1 for the client's own connections: it reads
// each request's head and Content-Length body (counting, not keeping, the
// bytes) and answers 200 with a small JSON object, or the scripted answer
// when one is set, or breaks the exchange the way its behaviour says. Runs
// on the test's thread.
class ScriptedHttpPeer : public QObject {
    Q_OBJECT
public:
    // Answer bytes as they stand (head and body), written `slice` bytes per
    // event-loop turn (all at once when 0), and what the peer does once all
    // are written.
    struct Answer {
        enum class Then { keepConnection, close };
        QByteArray bytes;
        qsizetype slice = 0;
        Then then = Then::keepConnection;
    };

    enum class Behaviour {
        keepAlive,            // answers and keeps the connection
        answerThenClose,      // answers with "Connection: close" and closes
        closeBeforeSecond,    // closes a connection when a second request comes on it, unanswered
        stopReadingMidBody,   // stops reading after the first 64 KiB of a body
    };

    // With `tls`, the peer speaks https.
    explicit ScriptedHttpPeer(Behaviour behaviour, const std::optional<QSslConfiguration> &tls = std::nullopt);
    ~ScriptedHttpPeer() override;

    // Requests for `path` (any path when empty) get `answer` from now on.
    void answerWith(Answer answer, const QByteArray &path = {}) { _scripted[path] = std::move(answer); }

    quint16 port() const { return _server->serverPort(); }
    QString url(const QString &path) const;
    // The heads of the requests, in order.
    const QList<QByteArray> &heads() const { return _heads; }
    // Answer bytes written and not yet taken by the system.
    qint64 unsentBytes() const;
    int connections() const { return _connections; }
    // Requests whose head arrived, and those answered.
    int requestsBegun() const { return _begun; }
    int requestsAnswered() const { return _answered; }
    // Body bytes of the answered requests, in order.
    const std::vector<qint64> &bodyBytes() const { return _bodyBytes; }

private:
    struct Link {
        QTcpSocket *socket;
        QByteArray head;
        qint64 bodyLeft = -1; // -1 while the head is being read
        qint64 bodyRead = 0;
        int requests = 0;
    };

    void onConnection();
    void onReadable(Link &link);
    bool readHead(Link &link);
    void answer(Link &link);
    const Answer *scriptedFor(const QByteArray &head) const;
    void writeScripted(QTcpSocket *socket, const Answer &answer, qsizetype at);

    Behaviour _behaviour;
    std::unique_ptr<QTcpServer> _server;
    std::vector<std::unique_ptr<Link>> _links;
    int _connections = 0;
    int _begun = 0;
    int _answered = 0;
    std::vector<qint64> _bodyBytes;
    QList<QByteArray> _heads;
    std::map<QByteArray, Answer> _scripted;
};

} // namespace kestrova::testing
