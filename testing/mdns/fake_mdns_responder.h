#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QUdpSocket;

namespace kestrova::testing {

// One announced service instance.
struct FakeMdnsInstance {
    QString instance; // full name, "Office._kestrova._tcp.local"
    QString host;     // SRV target, "office.local"
    quint16 port = 7070;
    QStringList txt;                // TXT strings, one per character-string
    std::optional<QString> address; // the host's A record; none answers nothing
    bool answerSrv = true;
    bool answerTxt = true;
};

// An mDNS responder on a loopback address that answers each query directly to
// its sender. Its own writer compresses names (so the decoder under test reads
// real compression pointers) and can put SRV, TXT and A records beside the PTR
// answers, as real responders do.
class FakeMdnsResponder : public QObject {
    Q_OBJECT
public:
    // Binds `address` (loopback only) on `port`, by default one of the
    // system's choosing.
    explicit FakeMdnsResponder(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    ~FakeMdnsResponder() override;

    QHostAddress address() const { return _address; }
    quint16 port() const;

    void addInstance(FakeMdnsInstance instance);
    void setCompressNames(bool compress) { _compress = compress; }
    // PTR answers also carry SRV, TXT and A records of their instances.
    void setAdditionalRecords(bool include) { _additionals = include; }
    // Datagrams sent before the real answer to the next query (malformed ones).
    void sendBeforeNextAnswer(QByteArray datagram) { _prefix.append(std::move(datagram)); }
    // Stay silent.
    void setMute(bool mute) { _mute = mute; }

    // Questions received so far, as "TYPE name" ("PTR _kestrova._tcp.local").
    const QStringList &questions() const { return _questions; }

private:
    void answer();

    QHostAddress _address;
    std::unique_ptr<QUdpSocket> _socket;
    QList<FakeMdnsInstance> _instances;
    bool _compress = true;
    bool _additionals = false;
    bool _mute = false;
    QList<QByteArray> _prefix;
    QStringList _questions;
};

} // namespace kestrova::testing
