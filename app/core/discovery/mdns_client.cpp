/*
 * Runs mDNS queries over one UDP socket. start() either binds to the shared mDNS port and joins
 * the group on suitable interfaces, or binds to a port of its own for a unicast destination.
 * readDatagrams() decodes each response into an append-only cache and emits wake when new records
 * arrive. lookup() scans the cache, sends one question and then waits on wake until its timer
 * fires, the client stops, or, with firstOnly, a match appears. stop() closes the socket and emits
 * wake so that waiting lookups finish with what they have.
 */
#include "core/discovery/mdns_client.h"

#include "platform/logging/ignore_failure.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QVariant>

#include <QCoroSignal>

namespace kestrova {

MdnsClient::MdnsClient(Clock &clock, MdnsClientOptions options) : _clock(clock), _options(std::move(options)) {}

MdnsClient::~MdnsClient() = default;

void MdnsClient::start()
{
    // On a failed bind the socket is dropped again, so a later send() reports the client as not
    // started.
    _socket = std::make_unique<QUdpSocket>();
    try {
        if (queriesTheGroup())
            bindToGroup();
        else
            bindForDirectAnswers();
    } catch (const MdnsError &) {
        _socket.reset();
        throw;
    }
    connect(_socket.get(), &QUdpSocket::readyRead, this, &MdnsClient::readDatagrams);
}

void MdnsClient::bindToGroup()
{
    // A responder on this computer holds the port too; both share it.
    if (!_socket->bind(QHostAddress::AnyIPv4, _options.port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw MdnsError("mdns bind: " + _socket->errorString().toStdString());
    _socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
    // A NAS on this very computer answers through the loopback of multicast.
    _socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(1));
    // Only where the group was joined can answers be heard (an interface
    // without an IPv4 address cannot join).
    for (const QNetworkInterface &iface : multicastInterfaces())
        if (_socket->joinMulticastGroup(_options.destination, iface))
            _groupInterfaces.append(iface);
    // Binding worked but no interface joined, so no answer could be heard; this is treated as a
    // start failure.
    if (_groupInterfaces.isEmpty())
        throw MdnsError("mdns join: no interface joined the group");
}

void MdnsClient::bindForDirectAnswers()
{
    // A unicast responder answers its sender directly; a port of our own keeps
    // parallel clients from taking each other's answers.
    if (!_socket->bind(QHostAddress::AnyIPv4, 0))
        throw MdnsError("mdns bind: " + _socket->errorString().toStdString());
}

void MdnsClient::stop()
{
    // _stopped is set before the wake, so a waiting lookup sees it and leaves its loop; lookups
    // that start later return cached records without sending.
    _stopped = true;
    if (_socket) {
        // Disconnecting first keeps readDatagrams from being called for a socket that is being
        // closed.
        _socket->disconnect(this);
        _socket->close();
        _socket.reset();
    }
    emit wake();
}

QList<QNetworkInterface> MdnsClient::multicastInterfaces() const
{
    // Interfaces given in the options are used as they are, without the flag checks below.
    if (!_options.interfaces.isEmpty())
        return _options.interfaces;
    QList<QNetworkInterface> suitable;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Loopback is left out; a NAS on this computer is still heard through the multicast
        // loopback option set in bindToGroup.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            flags.testFlag(QNetworkInterface::CanMulticast) && !flags.testFlag(QNetworkInterface::IsLoopBack))
            suitable.append(iface);
    }
    return suitable;
}

void MdnsClient::send(const QByteArray &query)
{
    if (!_socket)
        throw MdnsError("mdns client not started");
    if (!queriesTheGroup()) {
        // A unicast destination gets a single datagram, and any write failure is an error.
        if (_socket->writeDatagram(query, _options.destination, _options.port) < 0)
            throw MdnsError("mdns send: " + _socket->errorString().toStdString());
        return;
    }
    // The query goes out on every joined interface; it counts as sent if at least one interface
    // took it, and failures on the others are ignored.
    bool sentOnce = false;
    for (const QNetworkInterface &iface : _groupInterfaces) {
        _socket->setMulticastInterface(iface);
        if (_socket->writeDatagram(query, _options.destination, _options.port) >= 0)
            sentOnce = true;
    }
    if (!sentOnce)
        throw MdnsError("mdns send: no interface took the query");
}

void MdnsClient::readDatagrams()
{
    bool arrived = false;
    // Every pending datagram is drained in one call, so a burst that raised readyRead once is read
    // completely.
    while (_socket && _socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        // Genuine answers come from the mDNS port; anything else is ignored.
        if (!datagram.isValid() || datagram.senderPort() != _options.port)
            continue;
        try {
            const DnsMessage message = DnsMessage::decode(datagram.data());
            // Other queriers on the shared port send queries as well; only responses feed the
            // cache.
            if (!message.isResponse())
                continue;
            for (const DnsRecord &record : message.allRecords()) {
                // The duplicate check keeps the cache free of repeats, so wake is emitted only for
                // records not seen before.
                if (!_cache.contains(record)) {
                    _cache.append(record);
                    arrived = true;
                }
            }
        } catch (const DnsDecodeError &) {
            // A malformed answer teaches nothing.
            ignoreFailure(QStringLiteral("discovery"), QStringLiteral("decoding an mDNS answer"));
        }
    }
    if (arrived)
        emit wake();
}

QCoro::Task<QList<DnsRecord>> MdnsClient::lookup(quint16 type, QString name, std::chrono::milliseconds window,
                                                 bool firstOnly)
{
    QList<DnsRecord> found;
    qsizetype scanned = 0;
    // scanned persists across calls, so each pass looks only at records appended since the last
    // one; for example, a cache that grows from 5 to 7 records means the second pass checks
    // indices 5 and 6.
    const auto collect = [&] {
        for (; scanned < _cache.size(); ++scanned) {
            const DnsRecord &record = _cache[scanned];
            if (record.type == type && sameDnsName(record.name, name))
                found.append(record);
        }
    };
    collect();
    // A cached match answers a firstOnly lookup without sending anything.
    if (firstOnly && !found.isEmpty())
        co_return found.mid(0, 1);
    // After stop() there is no socket to send on, so only cached records are returned.
    if (_stopped)
        co_return found;

    // Multicast queries carry the id 0; a direct answer echoes whatever id it got.
    const quint16 id = queriesTheGroup() ? 0 : quint16(QRandomGenerator::global()->bounded(1, 0x10000));
    send(DnsMessage::encodeQuery(id, {DnsQuestion{name, type, dnsClassIn}}));

    bool expired = false;
    std::unique_ptr<Timer> timer = _clock.createTimer();
    timer->setSingleShot(true);
    // expired is captured by reference; the timer belongs to this coroutine frame and is destroyed
    // with it, so the lambda never outlives the flag.
    connect(timer.get(), &Timer::timeout, this, [this, &expired] {
        expired = true;
        emit wake();
    });
    timer->start(window);

    QPointer self(this);
    while (!expired && !_stopped && !(firstOnly && !found.isEmpty())) {
        co_await qCoro(this, &MdnsClient::wake);
        // If the client was destroyed while the lookup waited, it returns at once without touching
        // any member.
        if (!self)
            co_return found;
        collect();
    }
    // Several matches can arrive in one batch; a firstOnly lookup still returns only the first.
    if (firstOnly && !found.isEmpty())
        co_return found.mid(0, 1);
    co_return found;
}

} // namespace kestrova
