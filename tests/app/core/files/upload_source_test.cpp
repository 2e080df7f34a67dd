/*
 * Checks that an `UploadSource` serves byte ranges from a sequential stream, from bytes in memory
 * and from a file. Over a sequential source, ascending ranges continue one pass through the
 * stream. A range behind the current position opens a new pass and skips forward. A range reaching
 * the source's size releases the pass. A chunk that overruns a range's end is split, and its rest
 * is kept for the next range. `ChunkedContent` counts how many passes are opened, so each test can
 * tell a continued pass from a reopened one.
 */
#include "core/files/upload_source.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::runTask;

// Content handed out in fixed chunks from its first byte, counting its passes.
class ChunkedContent {
public:
    ChunkedContent(QByteArray content, qsizetype chunk) : _content(std::move(content)), _chunk(chunk) {}

    class Pass final : public ChunkStream {
    public:
        Pass(const ChunkedContent &content) : _content(content) {}
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            // Once cancelled or past the content, the pass ends.
            if (_cancelled || _position >= _content._content.size())
                co_return std::nullopt;
            QByteArray chunk = _content._content.mid(_position, _content._chunk);
            _position += chunk.size();
            co_return chunk;
        }
        void cancel() override { _cancelled = true; }

    private:
        // A pass refers to its content, so the content must outlive every stream opened from it.
        const ChunkedContent &_content;
        qsizetype _position = 0;
        bool _cancelled = false;
    };

    UploadSource source(qint64 size)
    {
        // Each call opens a new pass from the first byte and counts it.
        return UploadSource::fromSequential([this] {
            ++passes;
            return std::make_unique<Pass>(*this);
        }, size);
    }

    int passes = 0;

private:
    QByteArray _content;
    qsizetype _chunk;
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A repeating byte pattern, so a range read from the wrong offset shows in the comparison.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// The chunks of a range, each kept apart.
QList<QByteArray> chunksOf(const UploadSource &source, qint64 start, qint64 end)
{
    // The stream is a parameter of the coroutine, so the coroutine's frame owns it until the last
    // chunk is read.
    return runTask([](ChunkStreamPtr stream) -> QCoro::Task<QList<QByteArray>> {
        QList<QByteArray> chunks;
        while (auto chunk = co_await stream->next())
            chunks.append(*chunk);
        co_return chunks;
    }(source.range(start, end)));
}

QByteArray rangeOf(const UploadSource &source, qint64 start, qint64 end)
{
    QByteArray joined;
    for (const QByteArray &chunk : chunksOf(source, start, end))
        joined += chunk;
    return joined;
}

TEST(UploadSourceTest, AscendingRangesReadASequentialSourceOnce)
{
    const QByteArray content = pattern(300);
    ChunkedContent chunked(content, 64);
    const UploadSource source = chunked.source(300);
    EXPECT_EQ(rangeOf(source, 0, 100), content.mid(0, 100));
    // The second range begins where the first ended, so the same pass continues.
    EXPECT_EQ(rangeOf(source, 100, 200), content.mid(100, 100));
    EXPECT_EQ(chunked.passes, 1);
}

TEST(UploadSourceTest, ARangeBehindThePositionReopensAndSkips)
{
    const QByteArray content = pattern(300);
    ChunkedContent chunked(content, 64);
    const UploadSource source = chunked.source(300);
    EXPECT_EQ(rangeOf(source, 100, 200), content.mid(100, 100));
    // 50 lies behind the position 200, so a second pass opens and skips its first 50 bytes.
    EXPECT_EQ(rangeOf(source, 50, 150), content.mid(50, 100));
    EXPECT_EQ(chunked.passes, 2);
}

TEST(UploadSourceTest, AChunkThatSpansARangeEndServesTheNextRange)
{
    const QByteArray content = pattern(200);
    ChunkedContent chunked(content, 64);
    const UploadSource source = chunked.source(200);
    // The 64-byte chunk at 64 is split at 100: this range gets 36 bytes, and the other 28 open the
    // next range without a new pass.
    EXPECT_EQ(chunksOf(source, 0, 100), (QList<QByteArray>{content.mid(0, 64), content.mid(64, 36)}));
    EXPECT_EQ(chunksOf(source, 100, 200).first(), content.mid(100, 28));
    EXPECT_EQ(chunked.passes, 1);
}

TEST(UploadSourceTest, TheLastRangeReleasesThePass)
{
    const QByteArray content = pattern(128);
    ChunkedContent chunked(content, 64);
    const UploadSource source = chunked.source(128);
    EXPECT_EQ(rangeOf(source, 0, 128), content);
    // The first range reached the size of 128 and released its pass, so reading 64 again opens a
    // second one.
    EXPECT_EQ(rangeOf(source, 64, 128), content.mid(64));
    EXPECT_EQ(chunked.passes, 2);
}

TEST(UploadSourceTest, AShortStreamGivesAShortRange)
{
    ChunkedContent chunked(pattern(100), 64);
    const UploadSource source = chunked.source(150);
    // The source claims 150 bytes but the stream has 100, so 64 to 150 yields only 36, and 100 to
    // 150 yields nothing.
    EXPECT_EQ(rangeOf(source, 64, 150).size(), 36);
    EXPECT_EQ(rangeOf(source, 100, 150).size(), 0);
    // The first range reached the claimed size and released its pass, so the second range opens
    // another.
    EXPECT_EQ(chunked.passes, 2);
}

TEST(UploadSourceTest, BytesAreServedAsOneChunk)
{
    const UploadSource empty = UploadSource::fromBytes({});
    EXPECT_EQ(empty.size(), 0);
    // Even an empty range gives one chunk, an empty one, rather than none.
    EXPECT_EQ(chunksOf(empty, 0, 0), QList<QByteArray>{QByteArray()});
    const QByteArray content = pattern(100);
    const UploadSource source = UploadSource::fromBytes(content);
    // A range of in-memory bytes comes back as one chunk, however long.
    EXPECT_EQ(chunksOf(source, 10, 60), QList<QByteArray>{content.mid(10, 50)});
}

TEST(UploadSourceTest, AFileIsReadAtAnyOffset)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("content.bin"));
    // The file is a little over 3 MiB, and the first range starts just below 1 MiB, so the read
    // runs from an arbitrary offset to the file's end.
    const QByteArray content = pattern(3 * 1024 * 1024 + 5);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const UploadSource source = UploadSource::fromFile(path, content.size());
    EXPECT_EQ(rangeOf(source, 1024 * 1024 - 3, content.size()), content.mid(1024 * 1024 - 3));
    // A range far behind the previous one reads correctly from a file, with no pass to reopen.
    EXPECT_EQ(rangeOf(source, 5, 9), content.mid(5, 4));
}

} // namespace
} // namespace kestrova
