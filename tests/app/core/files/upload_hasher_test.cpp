#include "core/files/upload_hasher.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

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
