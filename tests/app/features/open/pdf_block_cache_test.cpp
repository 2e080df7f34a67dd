// The block-wise PDF cache against the fake NAS's range answers, in virtual time.
#include "features/open/open_cache_errors.h"
#include "features/open/open_cache_keys.h"
#include "features/open/pdf_block_cache.h"
#include "features/open/pdf_block_sidecar.h"
#include "nas_open_cache_fixture.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QFile>

#include <algorithm>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// One block is 524288 bytes, which matches the block size recorded in the sidecars below.
constexpr qint64 block = PdfBlockCache::blockSize;

// Writes the PDF header, then letters up to exactly size bytes; a size smaller than the header
// still returns the whole header.
QByteArray pdfOfSize(qint64 size)
{
    QByteArray bytes = QByteArrayLiteral("%PDF-1.7\n");
    bytes.reserve(size);
    for (qint64 i = bytes.size(); i < size; ++i)
        bytes.append(char('a' + i % 23));
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so a comparison fails rather than throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True if any pdf-stream log message contains part.
bool logged(const testing::LogCapture &log, const QString &part)
{
    const QStringList lines = log.messages("pdf-stream");
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(part); });
}

class PdfBlockCacheTest : public testing::NasOpenCacheFixture {
protected:
    PdfBlockCache::Download download()
    {
        return [this](QString fileId, QString range, std::optional<QString> nasId) {
            return repository->download(std::move(fileId), std::move(range), std::move(nasId));
        };
    }
    std::unique_ptr<PdfBlockCache> openCacheOf(const FileEntry &entry)
    {
        return run(PdfBlockCache::open(*openCache, clock, entry, download()));
    }
    // Gives the Range header of each content request to the NAS in order, or "none" where it is
    // absent.
    std::vector<std::string> ranges(const FileEntry &entry) const
    {
        std::vector<std::string> asked;
        for (const auto &seen : nas.seen("/api/v1/files/" + entry.id.toStdString() + "/content"))
            asked.push_back(seen.header("Range").value_or("none"));
        return asked;
    }
};

TEST_F(PdfBlockCacheTest, ReadsFetchTheirBlocksByRangeAndTheFillKeepsTheWholeFile)
{
    const QByteArray content = pdfOfSize(3 * block + 1);
    const FileEntry entry = nasFile("big.pdf", content);
    auto cache = openCacheOf(entry);
    // 3*524288+1 bytes need four blocks, and the last block holds a single byte.
    EXPECT_EQ(cache->blockCount(), 4);

    // Ten bytes from four before block 3: blocks 2 and 3 in one request.
    EXPECT_EQ(run(cache->read(3 * block - 4, 10)), content.mid(3 * block - 4, 5));
    EXPECT_EQ(ranges(entry), std::vector<std::string>{"bytes=1048576-1572864"});
    EXPECT_TRUE(cache->isPresent(2) && cache->isPresent(3) && !cache->isPresent(0));
    // Nothing is asked for what is there, before the start or past the end.
    EXPECT_EQ(run(cache->read(3 * block, 10)), content.mid(3 * block, 1));
    EXPECT_EQ(run(cache->read(-1, 10)), QByteArray());
    EXPECT_EQ(run(cache->read(content.size(), 10)), QByteArray());
    EXPECT_EQ(ranges(entry).size(), 1u);

    testing::LogCapture log;
    cache->startFill();
    run(Completion::wait(cache->fillDone()));
    run(Completion::wait(cache->wholeKept()));
    // The fill fetches the missing blocks 0 and 1 together in one range.
    EXPECT_EQ(ranges(entry).back(), "bytes=0-1048575");
    const QString kept = cache->slot() + "/document.pdf";
    EXPECT_EQ(readFile(kept), content);
    // The sidecar holds the format 1, the version marker, the file size 1572865, the block size
    // 524288 and one present flag per block.
    EXPECT_EQ(readFile(cache->slot() + "/document.pdf.blocks"),
              "1\n" + openCacheMarker(entry).toUtf8() + "\n1572865\n524288\n1111");
    EXPECT_EQ(run(openCache->keptCopy(entry)), kept);
    run(cache->close());
    EXPECT_TRUE(logged(log, "whole file kept: yes"));
    EXPECT_THROW(run(cache->read(0, 1)), PdfBlockCacheClosed);
}

TEST_F(PdfBlockCacheTest, AnswersOfTheWrongLengthFailTheReadAndKeepNothing)
{
    // Not in the tree: the NAS ignores the range and answers 200 with its
    // 24-byte sample, more than a 20-byte file's range, less than a 30-byte one's.
    for (const qint64 size : {20, 30}) {
        SCOPED_TRACE(size);
        FileEntry entry;
        entry.id = QStringLiteral("ignores-ranges-%1").arg(size);
        entry.name = "changed.pdf";
        entry.sizeBytes = size;
        auto cache = openCacheOf(entry);
        // The 24-byte answer fits neither a 20-byte nor a 30-byte range, so the read fails and
        // block 0 stays absent.
        EXPECT_THROW(run(cache->read(0, 10)), PdfSourceChanged);
        EXPECT_FALSE(cache->isPresent(0));
        EXPECT_EQ(cache->failure(), QStringLiteral("PdfSourceChanged"));
        EXPECT_EQ(ranges(entry), std::vector<std::string>{"bytes=0-" + std::to_string(size - 1)});
        run(cache->close());
        // The sidecar records the single block as absent.
        EXPECT_TRUE(readFile(cache->slot() + "/document.pdf.blocks").endsWith("\n0"));
    }
}

TEST_F(PdfBlockCacheTest, AStalledAnswerTimesOutAfterThirtySeconds)
{
    // Not in the tree: the NAS sends 16 bytes, then nothing while stalled.
    FileEntry stalled;
    stalled.id = "stalled-pdf";
    stalled.name = "stalled.pdf";
    stalled.sizeBytes = 24;
    nas.stallContent();
    auto cache = openCacheOf(stalled);
    const Timestamp start = clock.now();
    // Virtual time advances a second at a step; the read must fail after at least 30 and under 40
    // virtual seconds.
    EXPECT_THROW(testing::runInVirtualTime(cache->read(0, 24), clock, 1s), PdfRangeTimedOut);
    EXPECT_GE(clock.now() - start, std::chrono::microseconds(30s));
    // Virtual time runs in steps of a second while the first bytes are on their way.
    EXPECT_LT(clock.now() - start, std::chrono::microseconds(40s));
    run(cache->close());
    nas.releaseContent();
}

TEST_F(PdfBlockCacheTest, AHalfFetchedVersionIsResumedAndAnotherVersionStartsAfresh)
{
    const QByteArray content = pdfOfSize(3 * block);
    const FileEntry entry = nasFile("resume.pdf", content);
    auto first = openCacheOf(entry);
    // Only block 2 is fetched, so reopening resumes one block's worth and the repeated read needs
    // no request.
    run(first->read(2 * block, 1));
    const QString slot = first->slot();
    run(first->close());

    auto again = openCacheOf(entry);
    EXPECT_EQ(again->slot(), slot);
    EXPECT_EQ(again->resumedBytes(), block);
    EXPECT_EQ(run(again->read(2 * block, 5)), content.mid(2 * block, 5));
    EXPECT_EQ(ranges(entry).size(), 1u);
    run(again->close());

    FileEntry changed = entry;
    // A new checksum gives a new marker, so the cache uses another slot and resumes nothing.
    changed.checksum = "changed";
    auto other = openCacheOf(changed);
    EXPECT_NE(other->slot(), slot);
    EXPECT_EQ(other->resumedBytes(), 0);
    run(other->close());
}

TEST_F(PdfBlockCacheTest, OnlyASidecarOfThisVersionAndShapeIsAccepted)
{
    QTemporaryDir slot;
    QFile part(slot.filePath("document.pdf.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly) && part.resize(3 * block));
    part.close();
    const auto sidecarWith = [&](const QByteArray &text) {
        QFile sidecar(slot.filePath("document.pdf.blocks"));
        EXPECT_TRUE(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sidecar.write(text);
        sidecar.close();
        // The reader is given the expected marker sum:x, a size of three blocks, the block size
        // and a block count of 3.
        return pdf_block_sidecar::read(slot.path(), "sum:x", 3 * block, block, 3);
    };
    // Each flag character becomes one byte: present, absent, present.
    EXPECT_EQ(sidecarWith("1\nsum:x\n1572864\n524288\n101"), QByteArray("\x01\x00\x01", 3));
    // Refused in turn: a trailing newline, a wrong block size, four flags for three blocks, format
    // 2, another marker and a wrong size.
    for (const QByteArray &refused : {QByteArray("1\nsum:x\n1572864\n524288\n101\n"), QByteArray("1\nsum:x\n1572864\n4096\n101"),
                                     QByteArray("1\nsum:x\n1572864\n524288\n1011"), QByteArray("2\nsum:x\n1572864\n524288\n101"),
                                     QByteArray("1\nsum:y\n1572864\n524288\n101"), QByteArray("1\nsum:x\n99\n524288\n101")}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_EQ(sidecarWith(refused), std::nullopt);
    }
}

TEST_F(PdfBlockCacheTest, ClosingEndsWaitingReadsAndAnEmptyFileIsNoPdf)
{
    FileEntry stalled;
    stalled.id = "stalled-close";
    stalled.name = "slow.pdf";
    stalled.sizeBytes = 24;
    nas.stallContent();
    auto cache = openCacheOf(stalled);
    auto reading = share(cache->read(0, 24));
    // Events are pumped so the read is already waiting on the stalled answer when close runs.
    testing::pumpRealEvents();
    run(cache->close());
    EXPECT_THROW(run(awaitShared(reading)), PdfBlockCacheClosed);
    run(cache->close()); // a second close does nothing
    nas.releaseContent();

    testing::LogCapture log;
    FileEntry empty = nasFile("empty.pdf", QByteArray());
    auto nothing = openCacheOf(empty);
    // The empty file cannot be kept as a PDF; the failure is only logged, and wholeKept still
    // completes.
    run(Completion::wait(nothing->wholeKept()));
    EXPECT_TRUE(logged(log, "could not keep the finished copy ("));
    EXPECT_TRUE(logged(log, "NotAPdfException)"));
    run(nothing->close());
}

TEST_F(PdfBlockCacheTest, ReaderRequestsBeyondThirtyAMinuteWait)
{
    const QByteArray content = pdfOfSize(40 * block);
    const FileEntry entry = nasFile("many.pdf", content);
    auto cache = openCacheOf(entry);
    // Reads from the end backwards: one block, one request each.
    const Timestamp start = clock.now();
    for (qint64 i = 0; i < 31; ++i)
        testing::runInVirtualTime(cache->read((39 - i) * block, 1), clock, 1s);
    EXPECT_EQ(ranges(entry).size(), 31u);
    EXPECT_GE(clock.now() - start, std::chrono::microseconds(60s));
    run(cache->close());
}

} // namespace
} // namespace kestrova
