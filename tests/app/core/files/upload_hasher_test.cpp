#include "core/files/upload_hasher.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kestrova {
namespace {

using testing::runTask;

// Content read through a source that counts the bytes it gives.
class CountedContent {
public:
    CountedContent()
    {
        for (int i = 0; i < 1000; ++i)
            _bytes.append(char(i * 31 + 7));
    }

    UploadSource source()
    {
        return UploadSource::fromRange(_bytes.size(), [this](qint64 start, qint64 end) {
            bytesRead += end - start;
            return UploadSource::fromBytes(_bytes).range(start, end);
        });
    }
    QByteArray slice(qint64 start, qint64 end) const { return _bytes.mid(start, end - start); }
    QByteArray digest() const { return Sha256Hasher::hexDigest(_bytes); }

    qint64 bytesRead = 0;

private:
    QByteArray _bytes;
};

// Takes [start, end) the way the uploader does once the NAS accepted it.
void accept(UploadHasher &hasher, const CountedContent &content, qint64 start, qint64 end,
            const UploadHasher::PieceHash &hash)
{
    runTask(hasher.addIfAt(start, content.slice(start, end), hash));
}

TEST(UploadHasherTest, PiecesHashedOnFromEachOtherGiveTheWholeDigestWithoutReadingAgain)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    const auto first = UploadHasher::hashPiece(content.slice(0, 300), runTask(hasher.current()));
    const auto second = UploadHasher::hashPiece(content.slice(300, 700), first.after); // read ahead
    const auto third = UploadHasher::hashPiece(content.slice(700, 1000), second.after);
    EXPECT_EQ(first.hex, Sha256Hasher::hexDigest(content.slice(0, 300)));
    EXPECT_EQ(second.hex, Sha256Hasher::hexDigest(content.slice(300, 700)));
    EXPECT_EQ(third.after.end, 1000);
    accept(hasher, content, 0, 300, first);
    accept(hasher, content, 300, 700, second);
    EXPECT_EQ(runTask(hasher.current()).state, second.after.state); // taken as it was, not hashed again
    accept(hasher, content, 700, 1000, third);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 0);
}

// The NAS took a piece without the uploader seeing it accepted (an offset
// conflict at its end): the hash reads that piece from the source, and the
// piece read ahead of it, hashed on from a state the hasher never took, is
// hashed again from its bytes.
TEST(UploadHasherTest, APieceReadAheadOfAnUntakenOneIsHashedAgain)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    const auto first = UploadHasher::hashPiece(content.slice(0, 300), runTask(hasher.current()));
    const auto second = UploadHasher::hashPiece(content.slice(300, 700), first.after);
    runTask(hasher.syncTo(300));
    accept(hasher, content, 300, 700, second);
    EXPECT_NE(runTask(hasher.current()).state, second.after.state);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 300 + 300);
}

TEST(UploadHasherTest, APieceThatDoesNotStartWhereTheHashStandsIsLeftOut)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    const auto first = UploadHasher::hashPiece(content.slice(0, 300), runTask(hasher.current()));
    accept(hasher, content, 0, 300, first);
    accept(hasher, content, 0, 300, first); // a repeated answer
    EXPECT_EQ(runTask(hasher.current()).end, 300);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 700);
}

// A piece read straight into its buffer, slice by slice, gets the same bytes
// and hashes as one hashed after reading; content that ends early gives none.
TEST(UploadHasherTest, APieceReadIntoItsBufferIsHashedInTheSamePass)
{
    QByteArray content;
    for (int i = 0; i < 700 * 1024; ++i)
        content.append(char(i * 131 + 3));
    const qint64 start = 1000;
    const auto readFrom = [](QByteArray available) {
        return [available](qint64 position, char *into, qint64 length) {
            const qint64 given = std::clamp<qint64>(available.size() - position, 0, length);
            std::memcpy(into, available.constData() + position, size_t(given));
            return given;
        };
    };
    const UploadHasher::Prefix before = UploadHasher::hashPiece(content.first(start), {0, std::make_shared<const Sha256Hasher>()}).after;
    QByteArray buffer(content.size() - start, Qt::Uninitialized);
    const auto read = UploadHasher::readAndHashPiece(readFrom(content), start, buffer, before);
    ASSERT_TRUE(read.has_value());
    const auto expected = UploadHasher::hashPiece(content.sliced(start), before);
    EXPECT_EQ(buffer, content.sliced(start));
    EXPECT_EQ(read->hex, expected.hex);
    EXPECT_EQ(read->after.end, qint64(content.size()));
    EXPECT_EQ(Sha256Hasher(*read->after.state).finishHex(), Sha256Hasher::hexDigest(content));

    QByteArray shortBuffer(content.size() - start, Qt::Uninitialized);
    EXPECT_FALSE(UploadHasher::readAndHashPiece(readFrom(content.first(content.size() - 1)), start, shortBuffer, before));
}

TEST(UploadHasherTest, AnOffsetBehindTheHashStartsItOver)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    const auto first = UploadHasher::hashPiece(content.slice(0, 300), runTask(hasher.current()));
    const auto second = UploadHasher::hashPiece(content.slice(300, 700), first.after);
    accept(hasher, content, 0, 300, first);
    accept(hasher, content, 300, 700, second);
    runTask(hasher.syncTo(500));
    EXPECT_EQ(content.bytesRead, 500);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 1000);
}

} // namespace
} // namespace kestrova
