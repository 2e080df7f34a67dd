/*
 * Writes mDNS queries and reads DNS messages from datagrams. Encoding appends big-endian fields
 * and uncompressed names to a byte array. Decoding walks the datagram with a bounds-checked Reader
 * that throws DnsDecodeError on any overrun; it reads the header counts first, then the questions
 * and the three record sections in wire order. Names pass through splitLabels and joinLabels,
 * which escape dots and backslashes inside labels, so a decoded instance name can be written back
 * unchanged.
 */
#include "core/discovery/dns_message.h"

#include <QtEndian>

namespace kestrova {
namespace {

constexpr int headerSize = 12;
constexpr int maxLabel = 63;
constexpr int maxName = 255; // wire length, with the length bytes and the root
constexpr quint16 cacheFlushBit = 0x8000;

// Labels of a name in presentation form: dots separate labels, "\." and "\\"
// stand for a dot and a backslash inside one (instance names may hold dots).
QList<QByteArray> splitLabels(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QList<QByteArray> labels;
    QByteArray label;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // A backslash as the last character has nothing to escape and is kept as itself by the
        // else branch.
        if (c == '\\' && i + 1 < utf8.size()) {
            label.append(utf8[++i]);
        } else if (c == '.') {
            // A leading dot or two dots in a row throw. One trailing dot leaves an empty label
            // that is never appended, so "local." and "local" give the same labels.
            if (label.isEmpty())
                throw DnsDecodeError("empty label in name");
            labels.append(label);
            label.clear();
        } else {
            label.append(c);
        }
    }
    if (!label.isEmpty())
        labels.append(label);
    return labels;
}

QString joinLabels(const QList<QByteArray> &labels)
{
    QString name;
    for (const QByteArray &label : labels) {
        if (!name.isEmpty())
            name += u'.';
        QString text = QString::fromUtf8(label);
        // Backslashes are escaped before dots, so the backslashes added for dots are not doubled
        // again.
        text.replace(u'\\', QStringLiteral("\\\\"));
        text.replace(u'.', QStringLiteral("\\."));
        name += text;
    }
    return name;
}

void writeName(QByteArray &out, const QString &name)
{
    // Starts at 1 for the closing zero byte, and each label adds its length byte plus its bytes:
    // "_http._tcp.local" totals 1 + 6 + 5 + 6 = 18.
    int length = 1;
    for (const QByteArray &label : splitLabels(name)) {
        if (label.size() > maxLabel)
            throw DnsDecodeError("label longer than 63 bytes");
        length += 1 + int(label.size());
        if (length > maxName)
            throw DnsDecodeError("name longer than 255 bytes");
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
}

void writeU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

class Reader {
public:
    explicit Reader(const QByteArray &data) : _data(data) {}

    int position() const { return _pos; }
    void seek(int pos) { _pos = pos; }

    // Called before every read, so no read passes the datagram's end. _data is a reference, so the
    // datagram must outlive the Reader.
    void need(int count) const
    {
        if (count < 0 || _pos + count > _data.size())
            throw DnsDecodeError("truncated message");
    }
    quint8 u8()
    {
        need(1);
        return quint8(_data[_pos++]);
    }
    quint16 u16()
    {
        need(2);
        const quint16 value = qFromBigEndian<quint16>(_data.constData() + _pos);
        _pos += 2;
        return value;
    }
    quint32 u32()
    {
        need(4);
        const quint32 value = qFromBigEndian<quint32>(_data.constData() + _pos);
        _pos += 4;
        return value;
    }
    QByteArray bytes(int count)
    {
        need(count);
        const QByteArray value = _data.mid(_pos, count);
        _pos += count;
        return value;
    }

    // A name that may end in a compression pointer. Every pointer must lead
    // strictly before the lowest offset this name has visited, so a chain of
    // pointers always ends; the wire length is capped like any name.
    QString name()
    {
        QList<QByteArray> labels;
        int wireLength = 1;
        // resumeAt keeps where reading continues after the first pointer. lowest starts at the
        // name's own offset, so even the first pointer must point earlier.
        int resumeAt = -1;
        int lowest = _pos;
        while (true) {
            const quint8 length = u8();
            if (length == 0)
                break;
            // A length byte with the top two bits set is a pointer whose 14-bit offset spans this
            // byte and the next. Example: a name at offset 40 holding a 3-byte label and then C0
            // 0C reads the label, jumps to 12 and later resumes at 46.
            if ((length & 0xc0) == 0xc0) {
                const int target = ((length & 0x3f) << 8) | u8();
                if (target >= lowest)
                    throw DnsDecodeError("compression pointer does not point backwards");
                if (resumeAt < 0)
                    resumeAt = _pos;
                lowest = target;
                _pos = target;
                continue;
            }
            // Label types with the top bits 01 or 10 are refused.
            if ((length & 0xc0) != 0)
                throw DnsDecodeError("unknown label type");
            wireLength += 1 + length;
            if (wireLength > maxName)
                throw DnsDecodeError("name longer than 255 bytes");
            labels.append(bytes(length));
        }
        if (resumeAt >= 0)
            _pos = resumeAt;
        return joinLabels(labels);
    }

private:
    const QByteArray &_data;
    int _pos = 0;
};

DnsRecord readRecord(Reader &in)
{
    DnsRecord record;
    record.name = in.name();
    record.type = in.u16();
    // The top class bit is cleared, so records compare by class alone.
    record.cls = in.u16() & ~cacheFlushBit;
    record.ttl = in.u32();
    const int length = in.u16();
    // Checked up front, so the whole record data lies inside the datagram before any type-specific
    // read.
    in.need(length);
    const int end = in.position() + length;
    switch (record.type) {
    case dnstype::a:
        if (length != 4)
            throw DnsDecodeError("A record is not four bytes");
        record.data = DnsA{in.u32()};
        break;
    case dnstype::ptr:
        // PTR and SRV names may point back to any earlier place in the message, so the final
        // position is checked against end rather than assumed.
        record.data = in.name();
        break;
    case dnstype::srv: {
        DnsSrv srv;
        srv.priority = in.u16();
        srv.weight = in.u16();
        srv.port = in.u16();
        srv.target = in.name();
        record.data = srv;
        break;
    }
    case dnstype::txt: {
        QStringList strings;
        // Each string has a one-byte length; a zero length yields an empty string.
        while (in.position() < end) {
            const int size = in.u8();
            if (in.position() + size > end)
                throw DnsDecodeError("TXT string runs past its record");
            strings.append(QString::fromUtf8(in.bytes(size)));
        }
        record.data = strings;
        break;
    }
    default:
        // Other types keep the empty variant and return before the end check, since the position
        // is set to end directly.
        in.seek(end); // kept without its data
        return record;
    }
    if (in.position() != end)
        throw DnsDecodeError("record data does not match its length");
    return record;
}

} // namespace

QString DnsA::dotted() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

QList<DnsRecord> DnsMessage::allRecords() const
{
    return answers + authorities + additionals;
}

QByteArray DnsMessage::encodeQuery(quint16 id, const QList<DnsQuestion> &questions)
{
    QByteArray out;
    writeU16(out, id);
    writeU16(out, 0); // standard query
    writeU16(out, quint16(questions.size()));
    writeU16(out, 0);
    writeU16(out, 0);
    writeU16(out, 0);
    for (const DnsQuestion &question : questions) {
        writeName(out, question.name);
        writeU16(out, question.type);
        writeU16(out, question.cls);
    }
    return out;
}

DnsMessage DnsMessage::decode(const QByteArray &datagram)
{
    // A datagram shorter than the header fails at once, before any field is read.
    if (datagram.size() < headerSize)
        throw DnsDecodeError("truncated message");
    Reader in(datagram);
    DnsMessage message;
    message.id = in.u16();
    message.flags = in.u16();
    // Counts come straight from the header. Counts larger than the datagram holds end in a
    // truncated-message error once the data runs out.
    const int questionCount = in.u16();
    const int answerCount = in.u16();
    const int authorityCount = in.u16();
    const int additionalCount = in.u16();
    for (int i = 0; i < questionCount; ++i) {
        DnsQuestion question;
        question.name = in.name();
        question.type = in.u16();
        // The top class bit is cleared from questions as it is from records.
        question.cls = in.u16() & ~cacheFlushBit;
        message.questions.append(question);
    }
    for (int i = 0; i < answerCount; ++i)
        message.answers.append(readRecord(in));
    for (int i = 0; i < authorityCount; ++i)
        message.authorities.append(readRecord(in));
    for (int i = 0; i < additionalCount; ++i)
        message.additionals.append(readRecord(in));
    return message;
}

bool sameDnsName(const QString &a, const QString &b)
{
    // Only one trailing dot is dropped, and the comparison uses Qt's case-insensitive compare, so
    // "NAS.local." equals "nas.local".
    auto trimmed = [](const QString &name) { return name.endsWith(u'.') ? name.chopped(1) : name; };
    return trimmed(a).compare(trimmed(b), Qt::CaseInsensitive) == 0;
}

} // namespace kestrova
