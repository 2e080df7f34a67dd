/*
 * Builds a zip archive in memory. addFile queues each name and its bytes, and toBytes writes them
 * in one call. toBytes writes a local header and deflated data for each entry, then a central
 * directory that points back at those headers, then the end record. Every multi-byte field goes
 * out little-endian through LittleEndianWriter. Sizes and the checksum are computed before each
 * header because no data descriptor follows the data.
 */
#include "core/bugreport/zip_writer.h"

#include "core/bugreport/gzip.h"

#include <QtEndian>

#include <array>

namespace kestrova {
namespace {

const std::array<quint32, 256> &crcTable()
{
    // The lambda runs once; each entry is the remainder of one byte value after eight
    // shift-and-xor rounds.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int round = 0; round < 8; ++round)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            made[i] = c;
        }
        return made;
    }();
    return table;
}

// Appends fixed-width little-endian integers; the wider argument types are narrowed by cast,
// keeping only the low bytes.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(QByteArray &out) : _out(out) {}
    void u16(quint32 value) { append<quint16>(static_cast<quint16>(value)); }
    void u32(quint64 value) { append<quint32>(static_cast<quint32>(value)); }
    void bytes(const QByteArray &bytes) { _out.append(bytes); }

private:
    template <class T>
    void append(T value)
    {
        const T little = qToLittleEndian(value);
        _out.append(reinterpret_cast<const char *>(&little), sizeof(T));
    }
    QByteArray &_out;
};

constexpr quint32 localHeaderSignature = 0x04034B50;
constexpr quint32 centralRecordSignature = 0x02014B50;
constexpr quint32 endRecordSignature = 0x06054B50;
constexpr quint16 zipVersion = 20;
constexpr quint16 utf8NamesFlag = 0x0800;
constexpr quint16 deflateMethod = 8;

} // namespace

ZipWriter::ZipWriter(QDateTime archiveTime) : _archiveTime(std::move(archiveTime)) {}

void ZipWriter::addFile(const QString &name, QByteArray bytes)
{
    _entries.push_back({name.toUtf8(), std::move(bytes)});
}

quint32 ZipWriter::crc32(const QByteArray &bytes)
{
    // Starts with all bits set and inverts at the end, the form zip expects; each byte indexes the
    // table by its low eight bits mixed with the running value.
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = crcTable()[(c ^ static_cast<quint8>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint16 ZipWriter::dosTime(const QTime &time)
{
    // Hours, minutes and halved seconds packed into 5, 6 and 5 bits; for example 13:45:37 gives
    // 13×2048 + 45×32 + 18 = 28082, because seconds have two-second resolution.
    return static_cast<quint16>(time.hour() * 2048 + time.minute() * 32 + time.second() / 2);
}

quint16 ZipWriter::dosDate(const QDate &date)
{
    // Years before 1980 cannot be expressed, so they clamp to 0.
    const int years = date.year() < 1980 ? 0 : date.year() - 1980;
    return static_cast<quint16>(years * 512 + date.month() * 32 + date.day());
}

QByteArray ZipWriter::toBytes() const
{
    struct Written {
        quint32 crc;
        qsizetype compressedSize;
        qsizetype offset;
    };
    const quint16 time = dosTime(_archiveTime.time());
    const quint16 date = dosDate(_archiveTime.date());
    QByteArray out;
    LittleEndianWriter write(out);
    std::vector<Written> written;
    for (const Entry &entry : _entries) {
        const QByteArray compressed = rawDeflate(entry.bytes);
        // The offset is taken before the header is written, so it points at the header's
        // signature.
        const Written record{crc32(entry.bytes), compressed.size(), out.size()};
        write.u32(localHeaderSignature);
        write.u16(zipVersion);
        write.u16(utf8NamesFlag);
        write.u16(deflateMethod);
        write.u16(time);
        write.u16(date);
        write.u32(record.crc);
        write.u32(static_cast<quint64>(record.compressedSize));
        write.u32(static_cast<quint64>(entry.bytes.size()));
        write.u16(static_cast<quint32>(entry.name.size()));
        write.u16(0);
        write.bytes(entry.name);
        write.bytes(compressed);
        written.push_back(record);
    }
    // The central directory starts right after the last entry's data, and the end record gives its
    // offset and size so that readers can find it.
    const qsizetype directoryOffset = out.size();
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const Entry &entry = _entries[i];
        write.u32(centralRecordSignature);
        write.u16(zipVersion);
        write.u16(zipVersion);
        write.u16(utf8NamesFlag);
        write.u16(deflateMethod);
        write.u16(time);
        write.u16(date);
        write.u32(written[i].crc);
        write.u32(static_cast<quint64>(written[i].compressedSize));
        write.u32(static_cast<quint64>(entry.bytes.size()));
        write.u16(static_cast<quint32>(entry.name.size()));
        write.u16(0); // extra field
        write.u16(0); // comment
        write.u16(0); // disk number
        write.u16(0); // internal attributes
        write.u32(0); // external attributes
        write.u32(static_cast<quint64>(written[i].offset));
        write.bytes(entry.name);
    }
    const qsizetype directorySize = out.size() - directoryOffset;
    write.u32(endRecordSignature);
    write.u16(0);
    write.u16(0);
    // Entries on this disk and total entries are equal because the archive is a single disk.
    write.u16(static_cast<quint32>(_entries.size()));
    write.u16(static_cast<quint32>(_entries.size()));
    write.u32(static_cast<quint64>(directorySize));
    write.u32(static_cast<quint64>(directoryOffset));
    write.u16(0);
    return out;
}

} // namespace kestrova
