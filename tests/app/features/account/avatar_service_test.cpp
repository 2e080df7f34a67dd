// Avatars made of pictures drawn here, of a file that is no picture, and of a
// small PNG that declares 30000 x 30000 pixels.

#include "features/account/avatar_service.h"
#include "support/beside_test_program.h"
#include "support/process_memory.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::runTask;

// Checks that the avatar service turns a chosen file into a JPEG no larger than its byte limit,
// tells a cancel apart from a failure, and refuses a picture whose header declares huge dimensions
// without growing peak memory, then checks that tryDecodeAvatar accepts only well-formed base64.
// Each fixture test saves a picture into a temporary directory, builds a service whose picker
// coroutine yields that path, and runs pickAndEncode to completion. The JPEG's width is read back
// from its header alone, so the test sees which size step the service settled on.
QString accountFixture(const char *name)
{
    return QString::fromStdString(testing::besideTestProgram(KESTROVA_ACCOUNT_FIXTURES)) + QLatin1Char('/')
           + QLatin1String(name);
}

// A photo-like picture: a gradient, or noise that JPEG cannot squeeze.
QImage drawnPicture(int width, int height, bool noisy)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (noisy) {
        // The fixed seed gives the same noise on every run, so the byte size and chosen width of
        // the noisy case stay reproducible.
        QRandomGenerator random(42);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        return image;
    }
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 90, 200));
    gradient.setColorAt(1, QColor(250, 200, 80));
    painter.fillRect(image.rect(), gradient);
    return image;
}

QSize jpegSize(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    // Forcing the JPEG format and asking only for size() reads the dimensions from the header
    // without decoding the pixels.
    QImageReader reader(&buffer, "JPEG");
    return reader.size();
}

class AvatarServiceTest : public ::testing::Test {
protected:
    // The save is checked with EXPECT rather than ASSERT, so a failed save is reported but the
    // path is still returned and the pick then fails on it.
    QString saved(const QImage &image, const char *name)
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // An empty optional makes the picker report that nothing was chosen; runTask blocks until the
    // service's coroutine has finished.
    AvatarPickResult pick(std::optional<QString> path)
    {
        // The lambda captures the path by value, so the coroutine does not depend on the caller's
        // argument staying alive.
        AvatarService service([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
        return runTask(service.pickAndEncode());
    }

    // The directory and every picture saved in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(AvatarServiceTest, PicturesBecomeSmallJpegsWithinTheLimit)
{
    struct Case {
        const char *name;
        QImage picture;
        int expectedWidth;
    };
    const std::vector<Case> cases{
        {"small.png", drawnPicture(300, 200, false), 300},    // not scaled up or down
        {"photo.png", drawnPicture(4000, 3000, false), 384},  // fits at 384 and quality 75
        {"portrait.png", drawnPicture(400, 1050, true), 256}, // too big at 384: 256 at quality 60
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AvatarPickResult result = pick(saved(c.picture, c.name));
        EXPECT_FALSE(result.cancelled);
        ASSERT_TRUE(result.bytes);
        EXPECT_LE(result.bytes->size(), AvatarService::defaultByteLimit);
        // FF D8 is the JPEG start-of-image marker, so this checks the real format and not just a
        // non-empty result.
        EXPECT_TRUE(result.bytes->startsWith("\xff\xd8")) << "a JPEG";
        EXPECT_EQ(jpegSize(*result.bytes).width(), c.expectedWidth) << result.bytes->size() << " bytes";
    }
}

TEST_F(AvatarServiceTest, NothingChosenIsCancelledAndANonPictureFails)
{
    const AvatarPickResult cancelled = pick(std::nullopt);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.bytes);

    // The file has a .png name but text content, so the service has to judge it by what it
    // contains.
    QFile text(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a picture\n");
    text.close();
    const AvatarPickResult failed = pick(text.fileName());
    EXPECT_FALSE(failed.cancelled) << "a failure, not a cancel";
    EXPECT_FALSE(failed.bytes);
    // A path that does not exist also yields no bytes.
    EXPECT_FALSE(pick(dir.filePath(QStringLiteral("missing.jpg"))).bytes);
}

// The bomb is refused from its header: its 3.6 GB of pixels are never allocated.
TEST_F(AvatarServiceTest, ADecompressionBombIsRefusedWithoutAllocatingIt)
{
    const QString bomb = accountFixture("bomb-30000x30000.png");
    // Confirms that the fixture's header really declares 30000 x 30000, so a changed fixture fails
    // here rather than passing for the wrong reason.
    ASSERT_EQ(QImageReader(bomb).size(), QSize(30000, 30000));
    // VmHWM is the process's peak resident memory; since a peak never falls, the difference after
    // the pick measures any new high reached during it.
    const std::int64_t peakBeforeKiB = testing::processMemoryKiB("VmHWM");
    const AvatarPickResult result = pick(bomb);
    const std::int64_t peakAfterKiB = testing::processMemoryKiB("VmHWM");
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.bytes);
    // 32 * 1024 KiB is 32 MiB, far below the roughly 3.6 GB that 30000 * 30000 pixels at 4 bytes
    // each would need.
    EXPECT_LT(peakAfterKiB - peakBeforeKiB, 32 * 1024) << "the peak grew by " << (peakAfterKiB - peakBeforeKiB) << " KiB";
}

TEST(AvatarDecodeTest, OnlyBase64TextDecodes)
{
    // The base64 text "/9j/AA==" decodes to the four bytes FF D8 FF 00.
    EXPECT_EQ(tryDecodeAvatar(QStringLiteral("/9j/AA==")), QByteArray("\xff\xd8\xff\x00", 4));
    // Empty text decodes to an empty byte array, which is a value and not the absence of one.
    EXPECT_EQ(tryDecodeAvatar(QString()), QByteArray());
    EXPECT_FALSE(tryDecodeAvatar(std::nullopt));
    EXPECT_FALSE(tryDecodeAvatar(QStringLiteral("not base64!")));
    // A valid base64 prefix followed by a non-ASCII character still fails, so the whole text must
    // be base64.
    EXPECT_FALSE(tryDecodeAvatar(QStringLiteral("/9j/AA==é")));
}

} // namespace
} // namespace kestrova
