/*
 * Tests the files repository against the fixture's fake NAS in virtual time. It covers listing in
 * pages of fifty, browsing with limited retries, file changes, whole and ranged downloads, handoff
 * URLs and versioned overwrites. The repository's download feeds DownloadService, which saves
 * under free, cleaned names and leaves no partial file. DriveBrowseCache is checked on its own
 * with a virtual clock, and failures are compared by their error code through failureCode.
 */
#include "core/files/download_service.h"
#include "core/files/files_repository.h"
#include "core/files/drive_browse_cache.h"

#include "upload_test_support.h"

#include "support/scripted_http_peer.h"

#include <QDir>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::failureCode;
using testing::runInVirtualTime;

class FilesRepositoryTest : public testing::UploaderFixture {
protected:
    FilesRepositoryTest()
    {
        FilesRepositorySettings settings{clock};
        settings.activeClient = [this] { return client; };
        // Only the NAS id "other" has a client; any other id gets none, which the repository must
        // reject before sending.
        settings.clientForNas = [this](const QString &nasId) { return nasId == "other" ? client : nullptr; };
        settings.activeUploader = [this]() -> Uploader & { return *uploader; };
        settings.uploaderForNas = [this](const QString &) -> Uploader & { return *uploader; };
        repository = std::make_unique<FilesRepository>(settings);
    }

    template <class T>
    T run(QCoro::Task<T> task)
    {
        return runInVirtualTime(std::move(task), clock);
    }

    QByteArray readAll(ChunkStreamPtr stream)
    {
        // The stream is passed as a parameter, so the coroutine frame owns it while next is
        // awaited until it returns no chunk.
        return run([](ChunkStreamPtr stream) -> QCoro::Task<QByteArray> {
            QByteArray all;
            while (auto chunk = co_await stream->next())
                all += *chunk;
            co_return all;
        }(std::move(stream)));
    }

    std::unique_ptr<FilesRepository> repository;
};

TEST_F(FilesRepositoryTest, ListsPagesOfFifty)
{
    for (int i = 0; i < 120; ++i)
        nas.files().addFile("root", QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "x");
    const FileListPage first = run(repository->list(QStringLiteral("root")));
    EXPECT_EQ(first.files.size(), 50);
    EXPECT_TRUE(first.hasMore);
    // Page index 2 starts at offset 100 with limit 50, which leaves the last 20 of 120.
    const FileListPage third = run(repository->list(QStringLiteral("root"), 2));
    EXPECT_EQ(third.files.size(), 20);
    EXPECT_FALSE(third.hasMore);
    const auto asked = nas.seen("/api/v1/files").back().params;
    EXPECT_EQ(asked.find("offset")->second, "100");
    EXPECT_EQ(asked.find("limit")->second, "50");
    EXPECT_EQ(asked.find("sort")->second, "name");

    // A body with no files member reads as an empty page.
    nas.answerNext("GET", "/api/v1/files", {200, "{}"});
    EXPECT_TRUE(run(repository->list(QStringLiteral("root"))).files.isEmpty());
}

TEST_F(FilesRepositoryTest, BrowsesADriveWithoutNamingTheDefaultOne)
{
    nas.files().addFolder("root", "Photos");
    const DriveBrowse browse = run(repository->browse());
    EXPECT_EQ(browse.root.id, "root");
    EXPECT_EQ(browse.files.size(), 1);
    EXPECT_FALSE(browse.hasMore);
    run(repository->root());
    // No request carries drive_id when no drive is named.
    for (const auto &seen : nas.seen())
        EXPECT_EQ(seen.params.count("drive_id"), 0u) << seen.path;
}

TEST_F(FilesRepositoryTest, BrowseRetriesOnlyFailuresThatMayPass)
{
    const std::string validation = R"({"error_code": "VALIDATION_DRIVE", "message": "bad"})";
    nas.answerNext("GET", "/api/v1/files/browse", {400, validation});
    // A validation failure is sent once and not retried.
    EXPECT_EQ(failureCode([&] { run(repository->browse()); }), "VALIDATION_DRIVE");
    EXPECT_EQ(nas.seen("/api/v1/files/browse").size(), 1u);

    const std::string busy = R"({"error_code": "UNAVAILABLE_NAS_BUSY", "message": "busy"})";
    // Three busy answers are queued, and the browse makes three attempts. With the earlier
    // request, the NAS has now seen four, and the browse fails with the busy code.
    for (int i = 0; i < 3; ++i)
        nas.answerNext("GET", "/api/v1/files/browse", {503, busy});
    EXPECT_EQ(failureCode([&] { run(repository->browse()); }), "UNAVAILABLE_NAS_BUSY");
    EXPECT_EQ(nas.seen("/api/v1/files/browse").size(), 4u);
}

TEST_F(FilesRepositoryTest, AnotherNasWithoutASessionFailsBeforeSending)
{
    const size_t before = nas.seen().size();
    // nas-b has no client, so both calls fail as not connected and the NAS sees no new request.
    EXPECT_EQ(failureCode([&] { run(repository->list(QStringLiteral("root"), 0, QStringLiteral("nas-b"))); }),
              "RUNTIME_NOT_CONNECTED");
    EXPECT_EQ(failureCode([&] { run(repository->browse(std::nullopt, QStringLiteral("nas-b"))); }), "RUNTIME_NOT_CONNECTED");
    EXPECT_EQ(nas.seen().size(), before);
    // "other" maps to the fixture client, so this call is sent and succeeds.
    EXPECT_NO_THROW(run(repository->get(QStringLiteral("root"), QStringLiteral("other"))));
}

TEST_F(FilesRepositoryTest, ChangesReachTheNas)
{
    const FileEntry folder = run(repository->mkdir(QStringLiteral("root"), QStringLiteral("Docs")));
    EXPECT_TRUE(folder.isFolder());
    const std::string file = nas.files().addFile(folder.id.toStdString(), "a.txt", "abc");
    const QString fileId = QString::fromStdString(file);
    // The new file is at version 1, so a rename that expects version 7 conflicts.
    EXPECT_EQ(failureCode([&] { run(repository->rename(fileId, QStringLiteral("b.txt"), 7)); }), "CONFLICT_VERSION");
    run(repository->rename(fileId, QStringLiteral("b.txt"), 1));
    run(repository->copy({fileId}, QStringLiteral("root")));
    // Search ignores case: the renamed file and its copy in root both match.
    EXPECT_EQ(run(repository->search(QStringLiteral("B.TXT"))).size(), 2);
    EXPECT_EQ(run(repository->search(QStringLiteral("b"), folder.id)).size(), 1);
    run(repository->move({fileId}, QStringLiteral("root")));
    EXPECT_EQ(run(repository->get(fileId)).parentId, "root");
    run(repository->deleteItems({fileId}));
    EXPECT_FALSE(nas.files().has(file));
    // A search with no folder sends no folder_id.
    EXPECT_EQ(nas.seen("/api/v1/files/search").front().params.count("folder_id"), 0u);
}

TEST_F(FilesRepositoryTest, DownloadsTheWholeContentOrARange)
{
    // Three MiB plus seven bytes, so the content is not a round size.
    const QByteArray content = testing::sampleContent(3 * 1024 * 1024 + 7);
    const QString id = QString::fromStdString(nas.files().addFile("root", "c.bin", content.toStdString()));
    EXPECT_EQ(readAll(run(repository->download(id))), content);
    // A whole download sends no Range header; a ranged one passes its range on as given.
    EXPECT_EQ(nas.seen().back().header("Range"), std::nullopt);
    EXPECT_EQ(readAll(run(repository->download(id, QStringLiteral("bytes=10-19")))), content.mid(10, 10));
    EXPECT_EQ(nas.seen().back().header("Range"), std::string("bytes=10-19"));
    // root is a folder, so there is no content to download.
    EXPECT_EQ(failureCode([&] { run(repository->download(QStringLiteral("root"))); }), "NOT_FOUND_FILE");
}

// A connection that ends before the announced length is a network failure,
// never a shorter file.
TEST_F(FilesRepositoryTest, ADownloadCutShortFailsAsANetworkError)
{
    testing::ScriptedHttpPeer peer(testing::ScriptedHttpPeer::Behaviour::keepAlive);
    const QByteArray content = testing::sampleContent(3 * 1024 * 1024);
    // The head announces the full 3 MiB, the body stops at half, and the peer then closes the
    // connection.
    peer.answerWith({"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n\r\n"
                         + content.first(content.size() / 2),
                     0, testing::ScriptedHttpPeer::Answer::Then::close});
    const auto peerClient = HttpClient::create(clock, {.baseUrl = peer.url(QString())});
    FilesRepositorySettings settings{clock};
    settings.activeClient = [&] { return peerClient; };
    FilesRepository cutShort(settings);
    // The end may come before the head is taken, or while the body is read.
    EXPECT_EQ(failureCode([&] { readAll(run(cutShort.download(QStringLiteral("f")))); }), "RUNTIME_NETWORK");
    // The request was a GET for the file's content path.
    EXPECT_TRUE(peer.heads().front().startsWith("GET /api/v1/files/f/content HTTP/1.1\r\n"));
}

TEST_F(FilesRepositoryTest, AHandoffNeedsOneLeadingSlash)
{
    const QString id = QString::fromStdString(nas.files().addFile("root", "h.txt", "x"));
    // The handoff URL is the NAS base URL, then "/h/", then the id.
    EXPECT_EQ(run(repository->handoff(id)).url, nas.baseUrl() + QStringLiteral("/h/") + id);
    const std::string path = "/api/v1/files/" + id.toStdString() + "/handoff";
    // A path with two leading slashes, a path with none, and no path at all are each refused.
    for (const char *body : {R"({"path": "//evil.example/x"})", R"({"path": "relative"})", R"({})"}) {
        nas.answerNext("POST", path, {200, body});
        EXPECT_EQ(failureCode([&] { run(repository->handoff(id)); }), "HANDOFF_INVALID") << body;
    }
}

TEST_F(FilesRepositoryTest, OverwritesOnlyTheExpectedVersion)
{
    run(repository->upload(QStringLiteral("up:1"), QStringLiteral("v.txt"), QStringLiteral("root"), UploadSource::fromBytes("one")));
    const auto first = nas.seen("/api/v1/files/upload").back();
    // A plain upload sends no X-Overwrite header.
    EXPECT_EQ(first.header("X-Overwrite"), std::nullopt);
    FileUploadOptions overwrite;
    overwrite.overwriteExpectedVersion = 1;
    const FileEntry replaced = run(repository->upload(QStringLiteral("up:2"), QStringLiteral("v.txt"), QStringLiteral("root"),
                                                      UploadSource::fromBytes("two"), overwrite));
    // Overwriting version 1 makes version 2 and keeps one earlier version.
    EXPECT_EQ(replaced.version, 2);
    EXPECT_EQ(run(repository->listVersions(replaced.id)).size(), 1);
    // The file is now at version 2, so expecting version 1 again is refused, with the code
    // CONFLICT_NAME_EXISTS.
    EXPECT_EQ(failureCode([&] {
                  run(repository->upload(QStringLiteral("up:3"), QStringLiteral("v.txt"), QStringLiteral("root"),
                                         UploadSource::fromBytes("three"), overwrite));
              }),
              "CONFLICT_NAME_EXISTS");
}

// A download that fails after its first bytes.
class BrokenStream final : public ChunkStream {
public:
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // The first call yields "partial"; every later call throws a network error.
        if (_given++ == 0)
            co_return QByteArray("partial");
        throw ApiException(QStringLiteral("RUNTIME_NETWORK"), QStringLiteral("cut"), QString());
    }
    void cancel() override {}

private:
    int _given = 0;
};

TEST_F(FilesRepositoryTest, SavesUnderFreeNamesAndLeavesNothingOnFailure)
{
    QTemporaryDir folder;
    const QString id = QString::fromStdString(nas.files().addFile("root", "a.txt", "hello"));
    DownloadService service([this](QString fileId, std::optional<QString> nasId) { return repository->download(fileId, {}, nasId); });
    FileEntry entry = run(repository->get(id));
    EXPECT_EQ(run(service.saveToDevice(entry, folder.path())), folder.filePath("a.txt"));
    EXPECT_EQ(run(service.saveToDevice(entry, folder.path())), folder.filePath("a (1).txt"));
    // The slashes and the newline are dropped and the dots are kept, giving "....etcpasswd".
    entry.name = QStringLiteral("../../etc/\npasswd");
    EXPECT_EQ(run(service.saveToDevice(entry, folder.path())), folder.filePath("....etcpasswd"));

    DownloadService broken([](QString, std::optional<QString>) -> QCoro::Task<ChunkStreamPtr> {
        co_return std::make_unique<BrokenStream>();
    });
    // The broken download fails after its first chunk, and the folder still holds only the three
    // saved files, with no partial one.
    EXPECT_EQ(failureCode([&] { run(broken.saveToDevice(entry, folder.path())); }), "RUNTIME_NETWORK");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // saveBytes takes the next free name after a.txt and a (1).txt.
    EXPECT_EQ(DownloadService::saveBytes("x", folder.path(), QStringLiteral("a.txt")), folder.filePath("a (2).txt"));
}

TEST(DownloadNamesTest, UniquePathsKeepTheExtension)
{
    QTemporaryDir folder;
    for (const char *name : {"report.pdf", "archive.tar.gz", ".env", "notes"})
        QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    QDir(folder.path()).mkdir(QStringLiteral("dir"));
    // The counter goes before the last extension only, so archive.tar.gz becomes archive.tar
    // (1).gz. A dot file, or a name with no dot, gets the counter at the end.
    EXPECT_EQ(DownloadService::uniquePath(folder.path(), "report.pdf"), folder.filePath("report (1).pdf"));
    EXPECT_EQ(DownloadService::uniquePath(folder.path(), "archive.tar.gz"), folder.filePath("archive.tar (1).gz"));
    EXPECT_EQ(DownloadService::uniquePath(folder.path(), ".env"), folder.filePath(".env (1)"));
    EXPECT_EQ(DownloadService::uniquePath(folder.path(), "notes"), folder.filePath("notes (1)"));
    // A folder of the same name is not counted as taken.
    EXPECT_EQ(DownloadService::uniquePath(folder.path(), "dir"), folder.filePath("dir"));
    // A name of ".." becomes "download", and a NUL character is removed.
    EXPECT_EQ(DownloadService::safeFileName(QStringLiteral("..")), "download");
    EXPECT_EQ(DownloadService::safeFileName(QStringLiteral("a\u0000b")), "ab");
}

TEST(DriveBrowseCacheTest, KeepsEachNasApartAndGoesStaleAfterThirtySeconds)
{
    testing::VirtualClock clock;
    DriveBrowseCache cache(clock);
    DriveBrowse browse;
    browse.root = FileEntry::fromJson(Json{{"id", "root-a"}});
    // Entries are keyed by NAS id and drive, so nas-b sees nothing that was written for nas-a.
    cache.write(QStringLiteral("nas-a"), std::nullopt, browse);
    EXPECT_EQ(cache.read(QStringLiteral("nas-b"), std::nullopt), std::nullopt);
    ASSERT_TRUE(cache.read(QStringLiteral("nas-a"), std::nullopt));
    clock.advance(30s);
    // At exactly 30 s an entry is still fresh; one second more makes it stale.
    EXPECT_FALSE(cache.read(QStringLiteral("nas-a"), std::nullopt)->isStale(clock.now()));
    clock.advance(1s);
    EXPECT_TRUE(cache.read(QStringLiteral("nas-a"), std::nullopt)->isStale(clock.now()));
    cache.clear();
    EXPECT_EQ(cache.read(QStringLiteral("nas-a"), std::nullopt), std::nullopt);
}

} // namespace
} // namespace kestrova
