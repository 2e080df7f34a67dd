#pragma once

#include "core/discovery/dns_message.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>

#include <chrono>
#include <memory>
#include <stdexcept>

class QUdpSocket;

namespace kestrova {

class MdnsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where queries go. The default is the mDNS group on every interface that is
// up and can multicast; tests point it at a responder on a loopback address.
struct MdnsClientOptions {
    QHostAddress destination{QStringLiteral("224.0.0.251")};
    quint16 port = 5353;
    // Interfaces the group is joined and queried on; empty means all suitable ones.
    QList<QNetworkInterface> interfaces;
};

// An mDNS querier. Towards the group it is a full querier: it shares the mDNS
// port with any responder on this computer, joins the group and reads the
// multicast answers, which responders split over as many packets as they need.
// (A query from any other port is a one-shot legacy query: the answer is one
// packet of at most 512 bytes, silently cut short.) Towards a unicast
// destination (a test responder) it queries from a port of its own and reads
// the direct answers. Every record of every answer is cached for the client's
// life, and lookups serve cached records before waiting for new ones.
class MdnsClient : public QObject {
    Q_OBJECT
public:
    explicit MdnsClient(Clock &clock, MdnsClientOptions options = {});
    ~MdnsClient() override;

    // Binds the socket and joins the group; throws MdnsError when it cannot.
    void start();
    // Closes the socket; running lookups end with what they have.
    void stop();

    // Sends one question and collects the matching records that arrive within
    // `window`; with `firstOnly` it ends at the first one. Throws MdnsError
    // when the query cannot be sent at all.
    QCoro::Task<QList<DnsRecord>> lookup(quint16 type, QString name, std::chrono::milliseconds window,
                                         bool firstOnly);

signals:
    // Records arrived, a lookup's window closed or the client stopped.
    void wake();

private:
    void bindToGroup();
    void bindForDirectAnswers();
    void readDatagrams();
    void send(const QByteArray &query);
    QList<QNetworkInterface> multicastInterfaces() const;
    bool queriesTheGroup() const { return _options.destination.isMulticast(); }

    Clock &_clock;
    MdnsClientOptions _options;
    QList<QNetworkInterface> _groupInterfaces; // where the group was joined
    std::unique_ptr<QUdpSocket> _socket;
    QList<DnsRecord> _cache; // arrival order, without repeats
    bool _stopped = false;
};

} // namespace kestrova
