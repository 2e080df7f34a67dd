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

// Sends [start, end) the way the uploader does: hashed ahead while it is on
// the wire, taken when the NAS accepted it.
void sendAndAccept(UploadHasher &hasher, const CountedContent &content, qint64 start, qint64 end)
{
    const QByteArray piece = content.slice(start, end);
    const UploadHasher::Ahead ahead = hasher.hashAhead(start, piece);
    hasher.addIfAt(start, piece, ahead);
}

TEST(UploadHasherTest, PiecesHashedAheadGiveTheWholeDigestWithoutReadingAgain)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    sendAndAccept(hasher, content, 0, 300);
    sendAndAccept(hasher, content, 300, 700);
    sendAndAccept(hasher, content, 700, 1000);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 0);
}

// What a piece was hashed ahead from is what is taken: the bytes given when
// it is accepted are hashed only when the hash has moved since.
TEST(UploadHasherTest, AnAcceptedPieceIsTakenAsHashedAheadFromTheSameHash)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    const UploadHasher::Ahead first = hasher.hashAhead(0, content.slice(0, 300));
    hasher.addIfAt(0, QByteArray(300, 'x'), first);
    // A piece hashed ahead from a hash that then started over and came back
    // to the same offset is not taken: its bytes are hashed again.
    const UploadHasher::Ahead stale = hasher.hashAhead(300, QByteArray(400, 'y'));
    runTask(hasher.syncTo(100));
    runTask(hasher.syncTo(300));
    hasher.addIfAt(300, content.slice(300, 700), stale);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 300 + 300);
}

// The NAS took a piece without the uploader seeing it accepted (an offset
// conflict at its end): the hash reads that piece from the source, and the
// next piece, hashed ahead from there, is taken.
TEST(UploadHasherTest, APieceNeverSeenAcceptedIsReadFromTheSource)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    hasher.hashAhead(0, content.slice(0, 300));
    runTask(hasher.syncTo(300));
    sendAndAccept(hasher, content, 300, 700);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 300 + 300);
}

TEST(UploadHasherTest, APieceThatDoesNotStartWhereTheHashStandsIsLeftOut)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    sendAndAccept(hasher, content, 0, 300);
    sendAndAccept(hasher, content, 0, 300); // a repeated answer
    sendAndAccept(hasher, content, 500, 700); // ahead of the hash
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 700);
}

TEST(UploadHasherTest, AnOffsetBehindTheHashStartsItOver)
{
    CountedContent content;
    UploadHasher hasher(content.source());
    sendAndAccept(hasher, content, 0, 300);
    sendAndAccept(hasher, content, 300, 700);
    runTask(hasher.syncTo(500));
    EXPECT_EQ(content.bytesRead, 500);
    runTask(hasher.syncTo(1000));
    EXPECT_EQ(runTask(hasher.finishHex()), content.digest());
    EXPECT_EQ(content.bytesRead, 1000);
}

// The hash's thread may lag behind the pieces, but once drained it holds no
// piece's bytes, and the digest covers everything taken.
TEST(UploadHasherTest, OnceDrainedTheHashHoldsNoPiece)
{
    QByteArray content(24 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4099);
    UploadHasher hasher(UploadSource::fromBytes(content));
    const qint64 pieceBytes = 8 * 1024 * 1024;
    for (qint64 start = 0; start < content.size(); start += pieceBytes) {
        const QByteArray piece = content.sliced(start, pieceBytes); // a buffer of its own
        const UploadHasher::Ahead ahead = hasher.hashAhead(start, piece);
        hasher.addIfAt(start, piece, ahead);
        runTask(hasher.drained());
        EXPECT_TRUE(piece.isDetached()) << start;
    }
    EXPECT_EQ(runTask(hasher.finishHex()), Sha256Hasher::hexDigest(content));
}

} // namespace
} // namespace kestrova
