#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace kestrova {

// Writes a standard zip archive: deflated entries, UTF-8 names, one archive
// time for every entry; no zip64, data descriptors or comment.
class ZipWriter {
public:
    explicit ZipWriter(QDateTime archiveTime = QDateTime::currentDateTime());

    void addFile(const QString &name, QByteArray bytes);
    QByteArray toBytes() const;

    static quint32 crc32(const QByteArray &bytes);
    static quint16 dosTime(const QTime &time);
    static quint16 dosDate(const QDate &date);

private:
    struct Entry {
        QByteArray name;
        QByteArray bytes;
    };

    QDateTime _archiveTime;
    std::vector<Entry> _entries;
};

} // namespace kestrova
