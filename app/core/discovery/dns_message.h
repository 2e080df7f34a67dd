#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <variant>

namespace kestrova {

// The record types the mDNS scanner asks for.
namespace dnstype {
inline constexpr quint16 a = 1;
inline constexpr quint16 ptr = 12;
inline constexpr quint16 txt = 16;
inline constexpr quint16 srv = 33;
} // namespace dnstype

inline constexpr quint16 dnsClassIn = 1;

// A datagram that is not a well-formed DNS message (truncated, a compression
// pointer that loops or points forward, a name that is too long …).
class DnsDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DnsQuestion {
    QString name;
    quint16 type = 0;
    quint16 cls = dnsClassIn;
};

struct DnsSrv {
    quint16 priority = 0;
    quint16 weight = 0;
    quint16 port = 0;
    QString target;

    bool operator==(const DnsSrv &) const = default;
};

struct DnsA {
    quint32 address = 0; // host order

    QString dotted() const;
    bool operator==(const DnsA &) const = default;
};

// The data of one record: a PTR target name, SRV, the TXT strings, an IPv4
// address, or nothing read for other types.
using DnsRecordData = std::variant<std::monostate, QString, DnsSrv, QStringList, DnsA>;

struct DnsRecord {
    QString name;
    quint16 type = 0;
    quint16 cls = dnsClassIn; // without the mDNS cache-flush bit
    quint32 ttl = 0;
    DnsRecordData data;

    const QString *ptrTarget() const { return type == dnstype::ptr ? std::get_if<QString>(&data) : nullptr; }
    const DnsSrv *srv() const { return std::get_if<DnsSrv>(&data); }
    const QStringList *txt() const { return std::get_if<QStringList>(&data); }
    const DnsA *a() const { return std::get_if<DnsA>(&data); }

    bool operator==(const DnsRecord &) const = default;
};

// One DNS message as sent over mDNS: the query we send and the answers we read.
class DnsMessage {
public:
    quint16 id = 0;
    quint16 flags = 0;
    QList<DnsQuestion> questions;
    QList<DnsRecord> answers;
    QList<DnsRecord> authorities;
    QList<DnsRecord> additionals;

    bool isResponse() const { return (flags & 0x8000) != 0; }
    // Answers, authorities and additionals in that order.
    QList<DnsRecord> allRecords() const;

    // A standard query with uncompressed names; throws DnsDecodeError for a
    // name that cannot be written (a label over 63 bytes, a name over 255).
    static QByteArray encodeQuery(quint16 id, const QList<DnsQuestion> &questions);
    // Reads a whole message; throws DnsDecodeError when it is malformed.
    static DnsMessage decode(const QByteArray &datagram);
};

// Names compare without regard to ASCII case and a trailing dot.
bool sameDnsName(const QString &a, const QString &b);

} // namespace kestrova
