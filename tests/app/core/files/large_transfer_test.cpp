/*
 * Exercises the uploader and downloader at sizes that would show any whole-file buffering. Content
 * is produced on demand by repeating one random 1 MiB block, and ranges and the digest are derived
 * from that block. One test pushes 300 MiB through a sequence of injected upload faults and then
 * checks that a resumed upload lands intact. Two others sample the process's resident memory while
 * a gibibyte goes up or comes down, and require its growth to stay under 64 MiB.
 */
#include "core/files/files_repository.h"

#include "support/process_memory.h"
#include "upload_test_support.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::failureCode;
using testing::MiB;
using Fault = testing::FakeUploadSessions::Fault;

constexpr qint64 GiB = 1024 * MiB;

// Large content made on demand from one repeated random block, so that the
// test itself holds next to nothing.
class GeneratedContent {
public:
    static constexpr qint64 blockBytes = MiB;

    // One block is shared by every range stream and by the digest, so the test's own memory stays
    // near one block.
    explicit GeneratedContent(qint64 size) : _size(size), _block(testing::sampleContent(blockBytes, 7)) {}

    class Range final : public ChunkStream {
    public:
        Range(QByteArray block, qint64 start, qint64 end) : _block(std::move(block)), _position(start), _end(end) {}
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            if (_position >= _end)
                co_return std::nullopt;
            // A chunk never crosses a block boundary: for a range from 1.5 MiB to 3 MiB, the first
            // chunk starts at offset 0.5 MiB with 0.5 MiB, and the next starts at offset 0.
            const qint64 offset = _position % blockBytes;
            const qint64 length = std::min(blockBytes - offset, _end - _position);
            _position += length;
            // `fromRawData` points into the stream's block without copying it, so no chunk adds to
            // the resident size.
            co_return QByteArray::fromRawData(_block.constData() + offset, length);
        }
        // After cancelling, `next` returns nothing.
        void cancel() override { _position = _end; }

    private:
        QByteArray _block;
        qint64 _position;
        qint64 _end;
    };

    UploadSource source() const
    {
        return UploadSource::fromRange(_size, [block = _block](qint64 start, qint64 end) -> ChunkStreamPtr {
            return std::make_unique<Range>(block, start, end);
        });
    }

    // Follows the same repetition: full blocks, then a shorter last slice when the size is not a
    // whole number of blocks.
    std::string sha256() const
    {
        Sha256Hasher hasher;
        for (qint64 done = 0; done < _size; done += blockBytes)
            hasher.add(QByteArrayView(_block).first(std::min(blockBytes, _size - done)));
        return hasher.finishHex().toStdString();
    }

private:
    qint64 _size;
    QByteArray _block;
};

// The highest resident size seen while `step` runs, sampled as it goes.
class ResidentPeak {
public:
    // Resident size is read in KiB, and the peak starts at the starting value, so growth is never
    // negative.
    ResidentPeak() : _start(testing::processMemoryKiB("VmRSS")), _peak(_start) {}
    void sample() { _peak = std::max(_peak, testing::processMemoryKiB("VmRSS")); }
    std::int64_t growthBytes() const { return (_peak - _start) * 1024; }

private:
    std::int64_t _start;
    std::int64_t _peak;
};

class LargeTransferTest : public testing::UploaderFixture {
protected:
    FileEntry uploadGenerated(const QString &key, const GeneratedContent &content)
    {
        // The upload runs on the fixture's virtual clock, with the step and limit passed as 1 s
        // and 120 min.
        return testing::runInVirtualTime(uploader->upload(request(key, content.source())), clock, 1s, 120min);
    }
};

// Every fault once while 300 MiB go up in pieces: the ones that end an
// upload end it, the next upload under the same key resumes, and the NAS
// ends up with exactly the source's bytes.
TEST_F(LargeTransferTest, ThreeHundredMebibytesSurviveEveryFault)
{
    const GeneratedContent content(300 * MiB);
    // This fault alone ends the first upload with the code that asks for a NAS update.
    nas.uploads().inject(Fault::createWithoutCode405);
    EXPECT_EQ(failureCode([&] { uploadGenerated(QStringLiteral("up:big"), content); }), "VALIDATION_UPLOAD_NEEDS_NAS_UPDATE");
    // Eight faults queued at once; only storage full ends this upload, and a count of zero left
    // shows that each of the eight was met.
    for (Fault fault : {Fault::droppedPiece, Fault::tooManyRequests, Fault::unavailable, Fault::codeless404,
                        Fault::offsetConflict, Fault::cutMidPiece, Fault::stagingGone, Fault::storageFull})
        nas.uploads().inject(fault);
    EXPECT_EQ(failureCode([&] { uploadGenerated(QStringLiteral("up:big"), content); }), "STORAGE_FULL");
    EXPECT_EQ(nas.uploads().faultsLeft(), 0);
    // Bytes the NAS already holds under the key show that the next upload resumes rather than
    // starting over.
    const qint64 resumedAt = *nas.uploads().receivedBytes("up:big");
    EXPECT_GT(resumedAt, 0);
    const FileEntry entry = uploadGenerated(QStringLiteral("up:big"), content);
    EXPECT_EQ(entry.sizeBytes, 300 * MiB);
    EXPECT_EQ(nas.files().sha256Of(entry.id.toStdString()), content.sha256());
}

TEST_F(LargeTransferTest, AGibibyteGoesUpWithoutBeingHeldInMemory)
{
    const GeneratedContent content(GiB);
    ResidentPeak peak;
    UploadRequest big = request(QStringLiteral("up:gib"), content.source());
    // Memory is sampled on every progress report and once more after the upload ends.
    big.onProgress = [&](double) { peak.sample(); };
    const FileEntry entry = testing::runInVirtualTime(uploader->upload(big), clock, 1s, 120min);
    peak.sample();
    EXPECT_EQ(entry.sizeBytes, GiB);
    EXPECT_LT(peak.growthBytes(), 64 * MiB);
}

TEST_F(LargeTransferTest, AGibibyteComesDownWithoutBeingHeldInMemory)
{
    // The NAS's file is sparse, so the fake server holds little of the gibibyte either.
    const std::string id = nas.files().addSparseFile("root", "big.bin", GiB);
    FilesRepositorySettings settings{clock};
    settings.activeClient = [this] { return client; };
    FilesRepository repository(settings);
    ResidentPeak peak;
    const qint64 received = testing::runInVirtualTime(
        [](FilesRepository &repository, QString id, ResidentPeak &peak) -> QCoro::Task<qint64> {
            auto request = repository.download(id);
            ChunkStreamPtr stream = co_await std::move(request);
            qint64 total = 0;
            // Chunks are counted and dropped, never kept, so resident growth reflects only the
            // downloader.
            while (auto chunk = co_await stream->next()) {
                total += chunk->size();
                peak.sample();
            }
            co_return total;
        }(repository, QString::fromStdString(id), peak),
        clock, 100ms, 120min);
    EXPECT_EQ(received, GiB);
    EXPECT_LT(peak.growthBytes(), 64 * MiB);
}

} // namespace
} // namespace kestrova
