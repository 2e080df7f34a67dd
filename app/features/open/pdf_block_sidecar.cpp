/*
 * Reads and writes the block map kept beside a slot's partial PDF. read accepts the sidecar only
 * when both files are regular and its five lines match the format version, the caller's marker,
 * the size and the block size. The map must also have one character per block, and the partial
 * file must be exactly the expected size. Any mismatch returns none, so the caller starts without
 * blocks. write turns the map back into '0' and '1' characters and replaces the file through
 * QSaveFile.
 */
#include "features/open/pdf_block_sidecar.h"

#include "features/open/open_cache_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kestrova::pdf_block_sidecar {
namespace {

const QString partName = QStringLiteral("document.pdf.part");

QString inSlot(const QString &slot, const QString &name)
{
    return slot + QLatin1Char('/') + name;
}

} // namespace

std::optional<QByteArray> read(const QString &slot, const QString &marker, qint64 size, qint64 blockSize,
                               qint64 blockCount)
{
    const QString sidecarPath = inSlot(slot, fileName);
    const QString partPath = inSlot(slot, partName);
    if (!open_cache_files::isRegularFile(sidecarPath) || !open_cache_files::isRegularFile(partPath))
        return std::nullopt;
    QFile sidecar(sidecarPath);
    if (!sidecar.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = sidecar.readAll().split('\n');
    // The map line is compared as it stands, so a trailing line feed would split into six lines
    // and reject the file.
    if (lines.size() != 5 || lines[0] != "1" || QString::fromUtf8(lines[1]) != marker
        || lines[2] != QByteArray::number(size) || lines[3] != QByteArray::number(blockSize)
        || lines[4].size() != blockCount || QFileInfo(partPath).size() != size)
        return std::nullopt;
    QByteArray blocks(blockCount, 0);
    for (qint64 i = 0; i < blockCount; ++i)
        blocks[i] = lines[4][i] == '1' ? 1 : 0;
    return blocks;
}

void write(const QString &slot, const QString &marker, qint64 size, qint64 blockSize, const QByteArray &blocks)
{
    QByteArray map(blocks.size(), '0');
    for (qsizetype i = 0; i < blocks.size(); ++i)
        if (blocks[i])
            map[i] = '1';
    QSaveFile sidecar(inSlot(slot, fileName));
    if (!sidecar.open(QIODevice::WriteOnly))
        return;
    sidecar.write("1\n" + marker.toUtf8() + '\n' + QByteArray::number(size) + '\n' + QByteArray::number(blockSize)
                  + '\n' + map);
    // Until commit succeeds the old sidecar stays in place, so a failed write keeps the previous
    // map.
    sidecar.commit();
}

} // namespace kestrova::pdf_block_sidecar
