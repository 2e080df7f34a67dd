// The open cache against the fake NAS on loopback, in virtual time.
#include "core/identity/sign_out_steps.h"
#include "core/identity/user_namespace.h"
#include "features/open/open_cache_clearing.h"
#include "features/open/open_cache_errors.h"
#include "features/open/open_cache_files.h"
#include "features/open/open_cache_keys.h"
#include "features/open/open_cache_service.h"
#include "nas_open_cache_fixture.h"
#include "platform/state/container.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// One mebibyte; the sizes below are built from it.
constexpr qint64 mebibyte = 1024 * 1024;

// A PDF header followed by filler up to exactly size bytes. size must be at least the 9-byte
// header.
QByteArray pdfBytes(qint64 size)
{
    QByteArray bytes = QByteArrayLiteral("%PDF-1.7\n");
    bytes.append(QByteArray(size - bytes.size(), 'p'));
    return bytes;
}

// Adds a PDF helper and views of the cache root to the NAS fixture. service is a plain pointer
// into the fixture's cache, which owns it; the pointer is valid because the base constructor has
// made openCache before this member is initialised.
class OpenCacheTest : public testing::NasOpenCacheFixture {
protected:
    FileEntry addPdf(const std::string &name, const QByteArray &bytes) { return nasFile(name, bytes); }
    QString root() const { return cacheRoot(); }

    // Every regular file left under the cache root.
    QStringList filesLeft() const
    {
        QStringList files;
        // Hidden files are included, so nothing left under the root escapes the count.
        for (QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(root()).relativeFilePath(it.next());
        return files;
    }

    OpenCacheService *service = openCache.get();
};

TEST_F(OpenCacheTest, JoinersShareOneDownloadAndItsProgress)
{
    const QByteArray content = pdfBytes(3 * mebibyte + 5);
    const FileEntry entry = addPdf("manual.pdf", content);
    std::array<qint64, 3> received{};
    std::vector<QCoro::Task<QString>> fetches;
    for (qint64 &each : received)
        fetches.push_back(service->fetch(entry, {}, {}, [&each](qint64 bytes, qint64) { each = bytes; }));
    QStringList paths;
    for (auto &fetch : fetches)
        paths << run(std::move(fetch));

    // One content request served all three callers: each got the same path, and each progress
    // ended at the full size.
    EXPECT_EQ(contentRequests(entry), 1u);
    EXPECT_EQ(paths, QStringList(3, paths.first()));
    // The copy sits under the directory for the id's safe form, in a version slot, as
    // document.pdf.
    EXPECT_TRUE(paths.first().startsWith(root() + '/' + openCacheSafeId(entry.id) + '/'));
    EXPECT_TRUE(paths.first().endsWith("/document.pdf"));
    EXPECT_EQ(received, (std::array<qint64, 3>{content.size(), content.size(), content.size()}));
    QFile copy(paths.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    // A sibling .version file holds the marker of the version the copy was made from.
    QFile marker(paths.first() + ".version");
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(marker.readAll()), openCacheMarker(entry));
    EXPECT_TRUE(service->kept().contains(openCacheKey(entry)));

    // A later open of the same version takes the kept copy and marks it used.
    open_cache_files::setModified(paths.first(), clock.now() - 1h);
    clock.advance(1min);
    EXPECT_EQ(run(service->fetch(entry, {})), paths.first());
    EXPECT_EQ(contentRequests(entry), 1u);
    // Compared in milliseconds.
    EXPECT_EQ(open_cache_files::list(root()).files.first().modified.microsSinceEpoch() / 1000,
              clock.now().microsSinceEpoch() / 1000);

    // A new version on the NAS is another key and another download.
    FileEntry changed = entry;
    // A different checksum changes the marker, and so the key.
    changed.checksum = QStringLiteral("another");
    EXPECT_NE(run(service->fetch(changed, {})), paths.first());
    EXPECT_EQ(contentRequests(entry), 2u);
}

TEST_F(OpenCacheTest, TheLastCallerToCancelStopsTheDownloadAndNothingStays)
{
    // Not in the tree: the NAS sends 16 bytes, then waits while stalled.
    FileEntry entry;
    // An id with no file on the NAS, declared as 24 bytes, more than arrives before the stall, so
    // the download cannot finish.
    entry.id = QStringLiteral("stalled-1");
    entry.sizeBytes = 24;
    nas.stallContent();
    OpenCacheCancel first;
    OpenCacheCancel second;
    // Both fetches start now and are shared, so each can be awaited on its own.
    auto firstFetch = share(service->fetch(entry, first));
    auto secondFetch = share(service->fetch(entry, second));
    // The partial file appearing shows the download is under way before anyone cancels.
    ASSERT_TRUE(testing::waitUntil([&] { return !filesLeft().isEmpty(); }));

    first.cancel();
    EXPECT_THROW(run(awaitShared(firstFetch)), OpenCancelled);
    // The first cancel releases only its own caller: the second is still waiting and the partial
    // file stays.
    EXPECT_FALSE(secondFetch->isDone());
    EXPECT_EQ(filesLeft().size(), 1);

    second.cancel();
    EXPECT_THROW(run(awaitShared(secondFetch)), OpenCancelled);
    // Once the last caller has gone, the partial file and its slot directory are removed.
    EXPECT_EQ(filesLeft(), QStringList());
    EXPECT_EQ(QDir(root() + '/' + openCacheSafeId(entry.id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // Released so the stalled response does not hold up the next part.
    nas.releaseContent();

    // One caller leaving does not stop the others: the rest still arrives (and,
    // being no PDF, is refused).
    nas.stallContent();
    OpenCacheCancel leaving;
    auto left = share(service->fetch(entry, leaving));
    auto staying = share(service->fetch(entry, {}));
    leaving.cancel();
    EXPECT_THROW(run(awaitShared(left)), OpenCancelled);
    nas.releaseContent();
    // The caller that stayed gets the full body, which then fails the PDF check.
    EXPECT_THROW(run(awaitShared(staying)), NotAPdfException);
}

TEST_F(OpenCacheTest, RefusesWhatIsNoPdfOrTooLarge)
{
    // An HTML page, a bare header with nothing after it, and empty content are each refused, and a
    // refusal leaves neither a file nor a kept key.
    for (const QByteArray &body : {QByteArray("<html>not a pdf</html>"), QByteArray("%PDF"), QByteArray()}) {
        SCOPED_TRACE(body.toStdString());
        // The names differ by body size, so each body is its own NAS file.
        const FileEntry entry = addPdf("fake-" + std::to_string(body.size()) + ".pdf", body);
        EXPECT_THROW(run(service->fetch(entry, {})), NotAPdfException);
        EXPECT_EQ(filesLeft(), QStringList());
        EXPECT_FALSE(service->kept().contains(openCacheKey(entry)));
    }

    FileEntry huge = addPdf("huge.pdf", pdfBytes(64));
    // Only the declared size is raised. The limit is checked before any request, so the NAS is
    // never asked for content.
    huge.sizeBytes = OpenCacheService::maxFileBytes + 1;
    try {
        run(service->fetch(huge, {}));
        ADD_FAILURE() << "a file over the limit was fetched";
    } catch (const OpenTooLargeException &error) {
        EXPECT_EQ(error.limit(), 536870912);
        EXPECT_STREQ(error.what(), "OpenTooLargeException: over 536870912 bytes");
    }
    EXPECT_EQ(contentRequests(huge), 0u);
    // holdPartial applies the same limit.
    EXPECT_THROW(run(service->holdPartial(huge, [](const QString &) { return true; })), OpenTooLargeException);
}

TEST_F(OpenCacheTest, TheSweepEvictsTheOldestFilesBeyondTheBudgetAndEverythingPastAWeek)
{
    // Committed copies of the given size (sparse) last used `age` ago.
    const auto commit = [&](const QString &fileId, qint64 size, std::chrono::minutes age) {
        // Builds a slot path in the cache's layout: root, safe id, then a version directory.
        const QString slot = root() + '/' + openCacheSafeId(fileId) + "/1-" + fileId;
        EXPECT_TRUE(QDir().mkpath(slot));
        QFile document(slot + "/document.pdf");
        // resize gives the file its size without writing its bytes.
        EXPECT_TRUE(document.open(QIODevice::WriteOnly) && document.resize(size));
        document.close();
        QFile marker(slot + "/document.pdf.version");
        // The marker takes the sum: form, so the kept key is the safe id, a slash and this marker.
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly) && marker.write("sum:" + fileId.toUtf8()) > 0);
        marker.close();
        // Both the copy and its marker are backdated, since the sweep judges by these times.
        open_cache_files::setModified(document.fileName(), clock.now() - age);
        open_cache_files::setModified(marker.fileName(), clock.now() - age);
        return slot;
    };
    // The week-old copy should go for its age alone. Of the three 400 MiB copies, only the oldest
    // should go for size.
    const QString weekOld = commit("week-old", 1 * mebibyte, 8 * 24h);
    const QString oldest = commit("oldest", 400 * mebibyte, 3h);
    const QString older = commit("older", 400 * mebibyte, 2h);
    const QString recent = commit("recent", 400 * mebibyte, 1h);
    // loadKept reads the committed slots from disk, so all four are known before the fetch.
    run(service->loadKept());
    EXPECT_EQ(service->kept().size(), 4);

    const FileEntry entry = addPdf("new.pdf", pdfBytes(1000));
    run(service->fetch(entry, {}));

    EXPECT_FALSE(QFile::exists(weekOld + "/document.pdf"));
    // The emptied slot directory goes as well, not just its files.
    EXPECT_FALSE(QDir(weekOld).exists());
    EXPECT_FALSE(QFile::exists(oldest + "/document.pdf"));
    EXPECT_TRUE(QFile::exists(older + "/document.pdf"));
    EXPECT_TRUE(QFile::exists(recent + "/document.pdf"));
    // kept ends with the two surviving copies and the new download.
    const QSet<QString> expected{openCacheSafeId("older") + "/sum:older", openCacheSafeId("recent") + "/sum:recent",
                                 openCacheKey(entry)};
    EXPECT_EQ(service->kept(), expected);
}

TEST_F(OpenCacheTest, IdsThatWouldShareANameGetDirectoriesOfTheirOwn)
{
    // Ids that differ only in a separator or a colon still get different safe ids.
    EXPECT_NE(openCacheSafeId("a/b"), openCacheSafeId("a_b"));
    EXPECT_NE(openCacheSafeId("a:b"), openCacheSafeId("a_b"));
    // Traversal strings, the empty id and ids with separators all become 64 lower-case hex
    // characters, so none of them carries a path separator.
    for (const QString id : {"../../etc", "", "a/b"}) {
        const QString safe = openCacheSafeId(id);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(safe).hasMatch()) << safe.toStdString();
    }
    FileEntry unsummed;
    unsummed.sizeBytes = 12;
    unsummed.updatedAt = Timestamp::fromMicrosSinceEpoch(1'700'000'000'123'456);
    // Without a checksum the marker is stat:, the size, then the update time in microseconds. A
    // checksum replaces all of that with sum: and the checksum.
    EXPECT_EQ(openCacheMarker(unsummed), "stat:12:1700000000123456");
    unsummed.checksum = "abc";
    EXPECT_EQ(openCacheMarker(unsummed), "sum:abc");
}

TEST_F(OpenCacheTest, HeldPartialSlotsAreReusedAndPromotedOnlyWhenTheyHoldAPdf)
{
    FileEntry entry = addPdf("stream.pdf", pdfBytes(100));
    // The predicate says whether an existing slot may be reused. It accepts any slot here, yet a
    // held slot is still not lent again.
    const QString slot = run(service->holdPartial(entry, [](const QString &) { return true; }));
    EXPECT_TRUE(slot.startsWith(root() + '/' + openCacheSafeId(entry.id) + '/'));
    // A held slot is not lent twice.
    EXPECT_NE(run(service->holdPartial(entry, [](const QString &) { return true; })), slot);

    QFile part(slot + "/document.pdf.part");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("not yet");
    part.close();
    // Promotion reads the .part file and refuses content that is no PDF.
    EXPECT_THROW(run(service->promotePartial(entry, slot)), NotAPdfException);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
    part.write(pdfBytes(100));
    part.close();
    // A valid part becomes document.pdf in the same slot and is then the kept copy.
    EXPECT_EQ(run(service->promotePartial(entry, slot)), slot + "/document.pdf");
    EXPECT_EQ(run(service->keptCopy(entry)), slot + "/document.pdf");
    // Once released, the slot can be lent again when the predicate picks it.
    service->releasePartial(slot);
    EXPECT_EQ(run(service->holdPartial(entry, [&](const QString &candidate) { return candidate == slot; })), slot);
}

TEST_F(OpenCacheTest, SignOutClearsTheAccountsCacheAndTheKeptMarks)
{
    Container container;
    // The user namespace is rooted in the temporary folder, so each account's directory lands
    // there.
    container.override(userNamespaceProvider,
                       [this](Container &) { return std::make_unique<UserNamespace>(appSupport.path()); });
    const UserNamespace &userNamespace = container.read(userNamespaceProvider);
    const QString account = userNamespace.dirForUid("user-1");
    const QString other = userNamespace.dirForUid("user-2");
    for (const QString &directory : {account, other}) {
        // Each of the two accounts gets a cache holding one document.
        ASSERT_TRUE(QDir().mkpath(directory + "/open-cache/x/1-1"));
        QFile file(directory + "/open-cache/x/1-1/document.pdf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    int clearedSignals = 0;
    QObject::connect(&container.read(openCacheClearingProvider), &OpenCacheClearing::cleared,
                     [&] { ++clearedSignals; });

    // The sign-out step, given the signed-out account's directory.
    testing::runTask(container.read(signOutStepsProvider).clearOpenCache(account));
    EXPECT_FALSE(QDir(account + "/open-cache").exists());
    EXPECT_TRUE(QDir(account).exists());
    EXPECT_TRUE(QFile::exists(other + "/open-cache/x/1-1/document.pdf"));
    EXPECT_EQ(clearedSignals, 1);

    // At start every account's cache goes.
    EXPECT_EQ(testing::runTask(container.read(openCacheClearingProvider).clearAll(userNamespace)), 0);
    EXPECT_FALSE(QDir(other + "/open-cache").exists());
}

} // namespace
} // namespace kestrova
