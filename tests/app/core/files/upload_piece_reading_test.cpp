#include "core/files/upload_piece_reading.h"

#include "core/utils/sha256_hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrova {
namespace {

// Reads from `available` as a file of that content would.
UploadSource::ReadIntoFunction readFrom(QByteArray available)
{
    return [available](qint64 position, char *into, qint64 length) {
        const qint64 given = std::clamp<qint64>(available.size() - position, 0, length);
        std::memcpy(into, available.constData() + position, size_t(given));
        return given;
    };
}

std::span<char> writable(QByteArray &buffer)
{
    return {buffer.data(), std::size_t(buffer.size())};
}

// A piece read straight into its buffer, slice by slice, holds the content's
// bytes and their hash; content that ends early gives none.
TEST(UploadPieceReadingTest, APieceIsReadIntoItsBufferAndHashedInTheSamePass)
{
    QByteArray content;
    for (int i = 0; i < 700 * 1024; ++i)
        content.append(char(i * 131 + 3));
    const qint64 start = 1000;
    QByteArray buffer(content.size() - start, Qt::Uninitialized);
    const std::optional<QByteArray> sha256 = readAndHashPiece(readFrom(content), start, writable(buffer));
    ASSERT_TRUE(sha256.has_value());
    EXPECT_EQ(buffer, content.sliced(start));
    EXPECT_EQ(*sha256, Sha256Hasher::hexDigest(content.sliced(start)));

    QByteArray shortBuffer(content.size() - start, Qt::Uninitialized);
    EXPECT_FALSE(readAndHashPiece(readFrom(content.first(content.size() - 1)), start, writable(shortBuffer)));
}

TEST(UploadPieceReadingTest, AReadFailurePassesThrough)
{
    QByteArray buffer(10, Qt::Uninitialized);
    const UploadSource::ReadIntoFunction failing = [](qint64, char *, qint64) -> qint64 {
        throw std::runtime_error("Cannot read content.bin: gone");
    };
    EXPECT_THROW(readAndHashPiece(failing, 0, writable(buffer)), std::runtime_error);
}

} // namespace
} // namespace kestrova
