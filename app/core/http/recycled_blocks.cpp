#include "core/http/recycled_blocks.h"

#include <algorithm>

namespace kestrova {

RecycledBlocks::RecycledBlocks(qsizetype blockBytes, qsizetype kept) : _blockBytes(blockBytes), _kept(kept) {}

QByteArray RecycledBlocks::read(QIODevice &device)
{
    QByteArray fresh;
    QByteArray &block = freeBlock(fresh);
    block.resize(_blockBytes);
    const qint64 read = device.read(block.data(), _blockBytes);
    block.resize(std::max<qint64>(read, 0));
    return block;
}

// A kept block that no receiver holds any more, else a new one: kept while
// fewer than `_kept` are, else `fresh`.
QByteArray &RecycledBlocks::freeBlock(QByteArray &fresh)
{
    const auto free = std::find_if(_blocks.begin(), _blocks.end(), [](const QByteArray &block) { return block.isDetached(); });
    if (free != _blocks.end())
        return *free;
    if (qsizetype(_blocks.size()) < _kept)
        return _blocks.emplace_back();
    return fresh;
}

} // namespace kestrova
