#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace ksv {

// Buffers of one fixed capacity, kept for the next use. A response body is
// received into them and handed on in them: a fresh buffer costs a page
// fault for every page it is first written to, and a buffer that grows is
// copied at every doubling, both of which cost more than the bytes' own copy.
class BodyBlockPool {
public:
    static constexpr std::size_t blockSize = 256 * 1024;

    // Keeps at most `maxKept` spare blocks; any more are freed.
    explicit BodyBlockPool(std::size_t maxKept) : _maxKept(maxKept) {}

    // An empty block with room for `blockSize` bytes.
    std::string take();
    // Takes `block` back (emptied) for a later `take`; one smaller than a
    // block, or beyond what the pool keeps, is freed. `block` is left empty.
    void give(std::string &block);

    std::size_t kept() const { return _spares.size(); }

private:
    std::size_t _maxKept;
    std::vector<std::string> _spares;
};

// Bytes kept in arrival order in blocks of a pool, read out a block at a
// time; a block is never grown, so what it holds is never copied again.
class BodyBlockQueue {
public:
    explicit BodyBlockQueue(BodyBlockPool &pool) : _pool(pool) {}

    void append(std::span<const std::uint8_t> bytes);
    bool empty() const { return _blocks.empty(); }
    // Swaps the oldest block, however full, into `block`, whose old buffer
    // goes back to the pool; `block` is left empty when nothing is queued.
    void popFront(std::string &block);

private:
    BodyBlockPool &_pool;
    std::deque<std::string> _blocks;
};

} // namespace ksv
