/*
 * Tests BodyBlockQueue and BodyBlockPool together. The queue gathers appended bytes into buffers
 * of at most BodyBlockPool::blockSize and hands them out one per popFront. The pool keeps
 * handed-back buffers for reuse, up to a limit. The tests cover byte order and block sizes, reuse
 * of the buffer given back through popFront by the next append, and which buffers the pool keeps
 * or drops.
 */
#include "internal/p2p/body_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace ksv {
namespace {

constexpr std::size_t block = BodyBlockPool::blockSize;

std::vector<std::uint8_t> counting(std::size_t length, std::size_t from = 0)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((from + i) * 7 + (from + i) / 251);
    return bytes;
}

// Everything queued, block by block, in the order it was read out.
std::vector<std::uint8_t> drain(BodyBlockQueue &queue, std::vector<std::size_t> &sizes)
{
    std::vector<std::uint8_t> out;
    std::string piece;
    // An empty piece marks the end, so the loop relies on popFront leaving piece empty once the
    // queue is empty.
    for (queue.popFront(piece); !piece.empty(); queue.popFront(piece)) {
        sizes.push_back(piece.size());
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

TEST(BodyBlocksTest, BytesComeOutInOrderInBlocksThatAreNeverLargerThanOne)
{
    struct Case {
        const char *name;
        std::vector<std::size_t> appends;
        std::vector<std::size_t> blocks;
    };
    const Case cases[] = {
        {"one small piece", {1000}, {1000}},
        {"exactly a block", {block}, {block}},
        {"pieces that fill a block and spill over", {block - 10, 30}, {block, 20}},
        {"one append larger than two blocks", {2 * block + 5}, {block, block, 5}},
        {"many packet-sized pieces", std::vector<std::size_t>(400, 1400), {block, block, 400 * 1400 - 2 * block}},
    };
    for (const Case &item : cases) {
        BodyBlockPool pool(4);
        BodyBlockQueue queue(pool);
        std::size_t total = 0;
        for (const std::size_t length : item.appends) {
            queue.append(counting(length, total));
            total += length;
        }
        std::vector<std::size_t> sizes;
        EXPECT_EQ(drain(queue, sizes), counting(total)) << item.name;
        EXPECT_EQ(sizes, item.blocks) << item.name;
        EXPECT_TRUE(queue.empty()) << item.name;
    }
}

TEST(BodyBlocksTest, AHandedBackBufferIsFilledAgainInsteadOfANewOne)
{
    BodyBlockPool pool(4);
    BodyBlockQueue queue(pool);
    std::string piece;
    queue.append(counting(100));
    queue.popFront(piece);
    const char *const first = piece.data();

    // piece still holds `first` at this point, so this append has to fill a fresh buffer.
    queue.append(counting(200));
    queue.popFront(piece); // `first` goes back to the pool
    EXPECT_EQ(pool.kept(), 1u);
    EXPECT_NE(piece.data(), first);
    EXPECT_EQ(piece.size(), 200u);

    queue.append(counting(300));
    queue.popFront(piece);
    // The 300 bytes went into the buffer the pool had kept, not into a newly allocated one.
    EXPECT_EQ(piece.data(), first);
    EXPECT_EQ(std::vector<std::uint8_t>(piece.begin(), piece.end()), counting(300));
}

TEST(BodyBlocksTest, ThePoolKeepsOnlyWholeBlocksAndNoMoreThanItsLimit)
{
    BodyBlockPool pool(2);
    std::string small(100, 'x');
    // A buffer smaller than a block is not kept, yet give still leaves it empty.
    pool.give(small);
    EXPECT_EQ(pool.kept(), 0u);
    EXPECT_TRUE(small.empty());

    std::vector<std::string> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(pool.take());
    for (std::string &item : blocks) {
        EXPECT_GE(item.capacity(), block);
        item.assign(10, 'y');
        pool.give(item);
        EXPECT_TRUE(item.empty());
    }
    // Three whole-block buffers came back against a limit of 2, so one was dropped. Keeping goes
    // by capacity, since each had been cut to 10 bytes.
    EXPECT_EQ(pool.kept(), 2u);
    EXPECT_TRUE(pool.take().empty());
}

} // namespace
} // namespace ksv
