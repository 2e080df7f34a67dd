/*
 * Answers mDNS queries from the client under test on a UDP socket bound to a loopback address.
 * answer() drains the pending datagrams, parses the first question of each, logs it in _questions,
 * and, unless muted, first sends any queued prefix datagrams. It then gathers deferred writer
 * closures for the matching instances: answers, then additional records. Once their counts are
 * known, it writes the header and the repeated question and runs the closures in order into a
 * Writer. The Writer encodes names, with compression pointers when enabled, and fills in each
 * record's data length afterwards. The compression, additionals and mute settings are read on
 * every query, so tests can change them between queries.
 */
#include "mdns/fake_mdns_responder.h"

#include <QMap>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <stdexcept>

namespace kestrova::testing {
namespace {

constexpr quint16 typeA = 1;
constexpr quint16 typePtr = 12;
constexpr quint16 typeTxt = 16;
constexpr quint16 typeSrv = 33;
const QString serviceType = QStringLiteral("_kestrova._tcp.local");

// Types without a case are logged by number, for example an AAAA query appears as "28 name" in
// questions().
QString typeName(quint16 type)
{
    switch (type) {
    case typeA:
        return QStringLiteral("A");
    case typePtr:
        return QStringLiteral("PTR");
    case typeTxt:
        return QStringLiteral("TXT");
    case typeSrv:
        return QStringLiteral("SRV");
    default:
        return QString::number(type);
    }
}

// Writes a response, remembering where each name suffix was written so that
// later names point back to it.
class Writer {
public:
    explicit Writer(bool compress) : _compress(compress) {}

    QByteArray &bytes() { return _out; }

    void u16(quint16 value)
    {
        _out.append(char(value >> 8));
        _out.append(char(value & 0xff));
    }
    void u32(quint32 value)
    {
        u16(quint16(value >> 16));
        u16(quint16(value & 0xffff));
    }
    void name(const QString &name)
    {
        // SkipEmptyParts makes "a.local." and "a.local" encode the same way.
        QStringList labels = name.split(u'.', Qt::SkipEmptyParts);
        while (!labels.isEmpty()) {
            // Suffixes are tried from the longest down: for "office.local", first "office.local",
            // then "local". They are lowercased so that reuse is case-insensitive.
            const QString suffix = labels.join(u'.').toLower();
            if (_compress && _offsets.contains(suffix)) {
                // A pointer is two bytes: the top two bits are set and the offset fills the low 14
                // bits. A suffix written at offset 12 becomes 0xc0 0x0c, and the name ends there
                // with no zero byte.
                u16(quint16(0xc000 | _offsets.value(suffix)));
                return;
            }
            // Only offsets below 0x3fff are remembered, which keeps every pointer within its 14
            // bits.
            if (_out.size() < 0x3fff)
                _offsets.insert(suffix, int(_out.size()));
            const QByteArray label = labels.takeFirst().toUtf8();
            _out.append(char(label.size()));
            _out.append(label);
        }
        _out.append('\0');
    }

    // A record whose data `writeData` appends; the length is filled in after.
    template <class F>
    void record(const QString &owner, quint16 type, F writeData)
    {
        name(owner);
        u16(type);
        // The class is IN (1) with the top bit set as the cache-flush flag, followed by a TTL of
        // 120 seconds.
        u16(0x8001); // IN with cache-flush
        u32(120);
        // lengthAt marks the two-byte length placeholder. The length is whatever writeData adds
        // after it: an uncompressed SRV record for "office.local" gives 6 bytes plus 14 for the
        // name, so 20.
        const qsizetype lengthAt = _out.size();
        u16(0);
        writeData();
        const qsizetype length = _out.size() - lengthAt - 2;
        _out[lengthAt] = char(length >> 8);
        _out[lengthAt + 1] = char(length & 0xff);
    }

private:
    bool _compress;
    QByteArray _out;
    QMap<QString, int> _offsets;
};

struct Question {
    QString name;
    quint16 type = 0;
};

// Queries of the client under test carry uncompressed names.
std::optional<std::pair<quint16, Question>> readQuery(const QByteArray &data)
{
    // A DNS header is 12 bytes, so anything shorter cannot hold a question.
    if (data.size() < 12)
        return std::nullopt;
    const auto at = [&](qsizetype i) { return quint8(data[i]); };
    const quint16 id = quint16(at(0) << 8 | at(1));
    // Bytes 4 and 5 hold the question count. Queries with none are dropped, and only the first
    // question is read even when there are more.
    if ((at(4) << 8 | at(5)) < 1)
        return std::nullopt;
    qsizetype pos = 12;
    QStringList labels;
    while (pos < data.size() && at(pos) != 0) {
        const int length = at(pos);
        // Length bytes above 63 include compression pointers, which have their top bits set, so a
        // compressed name is rejected rather than misread.
        if (length > 63 || pos + 1 + length > data.size())
            return std::nullopt;
        labels.append(QString::fromUtf8(data.mid(pos + 1, length)));
        pos += 1 + length;
    }
    // After the zero byte come two bytes of type and two of class. The type is read from pos+1 and
    // pos+2, and the class is ignored.
    if (pos + 5 > data.size())
        return std::nullopt;
    Question question{labels.join(u'.'), quint16(at(pos + 1) << 8 | at(pos + 2))};
    return std::pair{id, question};
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

FakeMdnsResponder::FakeMdnsResponder(const QHostAddress &address, quint16 port)
    : _address(address), _socket(std::make_unique<QUdpSocket>())
{
    // Rejecting non-loopback addresses keeps the fake from answering on a real network.
    if (!address.isLoopback())
        throw std::invalid_argument("fake mdns responder address is not loopback");
    if (!_socket->bind(address, port))
        throw std::runtime_error("fake mdns responder cannot bind: " + _socket->errorString().toStdString());
    connect(_socket.get(), &QUdpSocket::readyRead, this, &FakeMdnsResponder::answer);
}

FakeMdnsResponder::~FakeMdnsResponder() = default;

quint16 FakeMdnsResponder::port() const
{
    return _socket->localPort();
}

void FakeMdnsResponder::addInstance(FakeMdnsInstance instance)
{
    _instances.append(std::move(instance));
}

void FakeMdnsResponder::answer()
{
    // One readyRead can stand for several datagrams, so the loop drains all of them.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        const auto query = readQuery(datagram.data());
        if (!query)
            continue;
        const auto &[id, question] = *query;
        // The question is logged before the mute check, so a muted responder still records what it
        // was asked.
        _questions.append(typeName(question.type) + u' ' + question.name);
        if (_mute)
            continue;
        // std::exchange empties _prefix, so the queued datagrams go out exactly once, before the
        // next unmuted query, even if that query then matches nothing.
        for (const QByteArray &raw : std::exchange(_prefix, {}))
            _socket->writeDatagram(raw, datagram.senderAddress(), quint16(datagram.senderPort()));

        Writer out(_compress);
        QList<std::function<void()>> answers;
        QList<std::function<void()>> additionals;
        // These factories return closures that capture the instance by value and the writer by
        // reference. Records are therefore written only when the closures run after the header, in
        // the order they were collected.
        const auto srv = [&out](const FakeMdnsInstance &i) {
            return [&out, i] {
                out.record(i.instance, typeSrv, [&] {
                    out.u16(0);
                    out.u16(0);
                    out.u16(i.port);
                    out.name(i.host);
                });
            };
        };
        const auto txt = [&out](const FakeMdnsInstance &i) {
            return [&out, i] {
                out.record(i.instance, typeTxt, [&] {
                    for (const QString &string : i.txt) {
                        const QByteArray bytes = string.toUtf8();
                        out.bytes().append(char(bytes.size()));
                        out.bytes().append(bytes);
                    }
                });
            };
        };
        const auto a = [&out](const FakeMdnsInstance &i) {
            return [&out, i] { out.record(i.host, typeA, [&] { out.u32(QHostAddress(*i.address).toIPv4Address()); }); };
        };
        for (const FakeMdnsInstance &instance : _instances) {
            // A PTR query for the service type gives one PTR answer per instance, whatever
            // answerSrv and answerTxt say. The other types need the queried name to match the
            // instance or host name, ignoring case.
            if (question.type == typePtr && same(question.name, serviceType)) {
                answers.append([&out, instance] {
                    out.record(serviceType, typePtr, [&] { out.name(instance.instance); });
                });
                if (_additionals) {
                    if (instance.answerSrv)
                        additionals.append(srv(instance));
                    if (instance.answerTxt)
                        additionals.append(txt(instance));
                    if (instance.address)
                        additionals.append(a(instance));
                }
            } else if (question.type == typeSrv && instance.answerSrv && same(question.name, instance.instance)) {
                answers.append(srv(instance));
            } else if (question.type == typeTxt && instance.answerTxt && same(question.name, instance.instance)) {
                answers.append(txt(instance));
            } else if (question.type == typeA && instance.address && same(question.name, instance.host)) {
                answers.append(a(instance));
            }
        }
        // A query with no matching record gets no response at all, the same outcome as when muted.
        if (answers.isEmpty())
            continue;
        out.u16(id);
        // 0x8400 sets the response and authoritative bits. The header then carries one question,
        // the answer count, zero authority records and the additional count.
        out.u16(0x8400); // response, authoritative
        out.u16(1);
        out.u16(quint16(answers.size()));
        out.u16(0);
        out.u16(quint16(additionals.size()));
        // The question name is written first, so with compression on the later owner names can
        // point back to it; the PTR owner "_kestrova._tcp.local" then shrinks to two bytes
        // pointing at offset 12.
        out.name(question.name); // the question is repeated for direct answers
        out.u16(question.type);
        out.u16(1);
        for (const auto &write : answers)
            write();
        for (const auto &write : additionals)
            write();
        // The reply goes by unicast to the sender's own address and port, not to the multicast
        // group.
        _socket->writeDatagram(out.bytes(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace kestrova::testing
