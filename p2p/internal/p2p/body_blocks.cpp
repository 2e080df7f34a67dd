/*
 * Reuses fixed-capacity string buffers. BodyBlockQueue fills blocks it takes from a BodyBlockPool.
 * On popFront it returns the caller's previous block to the pool.
 */
#include "internal/p2p/body_blocks.h"

#include <algorithm>

namespace ksv {

std::string BodyBlockPool::take()
{
    std::string block;
    if (_spares.empty()) {
        // reserve may grant more than blockSize; append fills up to the real capacity.
        block.reserve(blockSize);
        return block;
    }
    block.swap(_spares.back());
    _spares.pop_back();
    return block;
}

void BodyBlockPool::give(std::string &block)
{
    if (block.capacity() >= blockSize && _spares.size() < _maxKept) {
        block.clear();
        _spares.push_back(std::move(block));
    }
    // A moved-from string's contents are unspecified, so swapping with a fresh string leaves block
    // empty on both branches.
    std::string().swap(block);
}

void BodyBlockQueue::append(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // A new block is taken only when the last one is full to capacity, so no block
        // reallocates; e.g. 300 KiB into an empty queue fills one 256 KiB block and 44 KiB of a
        // second.
        if (_blocks.empty() || _blocks.back().size() == _blocks.back().capacity())
            _blocks.push_back(_pool.take());
        std::string &last = _blocks.back();
        const std::size_t taken = std::min(bytes.size(), last.capacity() - last.size());
        last.append(reinterpret_cast<const char *>(bytes.data()), taken);
        bytes = bytes.subspan(taken);
    }
}

void BodyBlockQueue::popFront(std::string &block)
{
    // The caller's old buffer goes back to the pool before the swap, so the block handed out is
    // never one the pool still holds.
    _pool.give(block);
    if (_blocks.empty())
        return;
    block.swap(_blocks.front());
    _blocks.pop_front();
}

} // namespace ksv
