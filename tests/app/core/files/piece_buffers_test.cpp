#include "core/files/piece_buffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrova {
namespace {

// A buffer comes back only once nothing else holds it, and filling it
// through its lease never copies it.
TEST(PieceBuffersTest, ABufferIsUsedAgainOnceNothingElseHoldsIt)
{
    PieceBuffers buffers;
    PieceBuffers::Lease first = buffers.take(64);
    std::memset(first.data, 'a', 64);
    EXPECT_EQ(first.bytes, QByteArray(64, 'a'));
    const char *const firstMemory = first.bytes.constData();

    QByteArray onTheWire = std::exchange(first.bytes, QByteArray());
    PieceBuffers::Lease second = buffers.take(64);
    EXPECT_NE(second.bytes.constData(), firstMemory) << "a buffer still held elsewhere was given again";
    std::memset(second.data, 'b', 64);
    EXPECT_EQ(onTheWire, QByteArray(64, 'a'));

    onTheWire = QByteArray();
    PieceBuffers::Lease third = buffers.take(64);
    EXPECT_EQ(third.bytes.constData(), firstMemory);
    EXPECT_EQ(third.data, firstMemory);
}

// Every kept buffer busy gives a fresh buffer, and the pool keeps no more
// than the piece on its way, the one read ahead and the one sent before; a
// smaller last piece is filled like any other.
TEST(PieceBuffersTest, BusyBuffersGiveAFreshOneAndASmallerPieceFillsLikeAnyOther)
{
    PieceBuffers buffers;
    PieceBuffers::Lease before = buffers.take(64);
    PieceBuffers::Lease sending = buffers.take(64);
    PieceBuffers::Lease ahead = buffers.take(64);
    PieceBuffers::Lease extra = buffers.take(64);
    for (const PieceBuffers::Lease *kept : {&before, &sending, &ahead})
        EXPECT_FALSE(kept->bytes.isDetached()) << "not kept by the pool";
    EXPECT_TRUE(extra.bytes.isDetached()) << "a fourth buffer was kept";

    ahead = {};
    PieceBuffers::Lease lastPiece = buffers.take(10);
    EXPECT_EQ(lastPiece.bytes.size(), 10);
    std::memset(lastPiece.data, 'c', 10);
    EXPECT_EQ(lastPiece.bytes, QByteArray(10, 'c'));
}

} // namespace
} // namespace kestrova
