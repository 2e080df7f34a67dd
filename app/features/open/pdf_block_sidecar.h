#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrova {

// "document.pdf.blocks" beside a partial PDF: which 512 KiB blocks of which
// NAS version it already holds, as five lines ("1", the version marker, the
// size, the block size, one "1" or "0" per block) without a final line feed.
namespace pdf_block_sidecar {

inline const QString fileName = QStringLiteral("document.pdf.blocks");

// The block map (1 present, 0 missing) when the slot's sidecar and partial
// file belong to this version and size; none otherwise or on any read error.
std::optional<QByteArray> read(const QString &slot, const QString &marker, qint64 size, qint64 blockSize,
                               qint64 blockCount);
// Failures are ignored: at worst the next opening starts without blocks.
void write(const QString &slot, const QString &marker, qint64 size, qint64 blockSize, const QByteArray &blocks);

} // namespace pdf_block_sidecar
} // namespace kestrova
