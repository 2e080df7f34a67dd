/*
 * Tests the pieces that take files handed to the program from outside: the list of incoming paths
 * and the reading of the shapes a delivery can take, the notice text for refused files, the
 * readability check and name cleaning for each path, the launch guard for file names and URLs, the
 * token registry that groups files into batches, and the choice of how an entry opens. Each test
 * builds its subject directly, with no host and no screen. Only IncomingFilesTest shares a
 * fixture: its release callback records every URI the list hands back, so a test can see which
 * elements of a delivery were dropped.
 */
#include "features/open/incoming_file_channel.h"
#include "features/open/incoming_file_check.h"
#include "features/open/incoming_files.h"
#include "features/open/incoming_notice.h"
#include "features/open/launch_guard.h"
#include "features/open/local_open_registry.h"
#include "features/open/local_open_types.h"
#include "features/open/open_kind.h"

#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kestrova {
namespace {

class IncomingFilesTest : public ::testing::Test {
protected:
    // Every URI passed to the release callback, in order. It is declared before files so that it
    // exists when the callback that appends to it is built.
    QStringList released;
    // The callback finishes without suspending, and the tests read released right after a
    // delivery, so they rely on the append having happened by then.
    IncomingFiles files{[this](QString uri) -> QCoro::Task<> {
        released.append(uri);
        co_return;
    }};
};

TEST_F(IncomingFilesTest, KeepsEachPathOnceInFirstSeenOrder)
{
    QSignalSpy changes(&files, &IncomingFiles::changed);
    // The duplicate inside one call collapses too. After this call the list is a, b, and one
    // changed signal has fired.
    files.add({"/a.jpg", "/b.jpg", "/a.jpg"});
    files.add({"/b.jpg", "/c.mp3"});
    // Only c arrives, and it is already present, so nothing is added and no signal fires. That is
    // why the count checked below is 2 and not 3.
    files.add({"/c.mp3"});
    EXPECT_EQ(files.paths(), (QStringList{"/a.jpg", "/b.jpg", "/c.mp3"}));
    EXPECT_EQ(changes.size(), 2) << "a delivery of nothing new changes nothing";
    files.clear();
    EXPECT_TRUE(files.paths().isEmpty());
}

TEST_F(IncomingFilesTest, ReadsEveryFormOfDelivery)
{
    QSignalSpy changes(&files, &IncomingFiles::changed);
    // Three shapes follow: a bare list of paths, a map with a paths list, and a map with a files
    // list of element maps.
    receiveIncomingDelivery(files, QVariantList{"/a.jpg"});
    receiveIncomingDelivery(files, QVariantMap{{"paths", QVariantList{"/b.jpg"}}});
    // When files is present its elements are read and the paths key in the same map is not, so
    // /ignored.jpg never lands. Only the element with a path is added. The uri-only map is
    // released and counted as failed, and the bare 42 is counted as failed too, giving 2 reported
    // plus 2 = 4. The string "3" for tooLarge counts as 0.
    receiveIncomingDelivery(files, QVariantMap{{"files", QVariantList{QVariantMap{{"path", "/c.mp4"}, {"size", 3}},
                                                                       QVariantMap{{"uri", "content://x"}}, 42}},
                                               {"paths", QVariantList{"/ignored.jpg"}},
                                               {"failed", 2},
                                               {"tooLarge", "3"}});
    EXPECT_EQ(files.paths(), (QStringList{"/a.jpg", "/b.jpg", "/c.mp4"}));
    EXPECT_EQ(released, QStringList{"content://x"});
    EXPECT_EQ(files.failed(), 4) << "two reported and two elements without a path";
    EXPECT_EQ(files.tooLarge(), 0) << "a count that is not an integer is none";

    // A delivery that carries only a count still changes state, which makes this the fourth
    // signal.
    receiveIncomingDelivery(files, QVariantMap{{"tooLarge", 1}});
    EXPECT_EQ(changes.size(), 4) << "counts alone still tell the listeners";
    // A value that is neither a list nor a map is ignored and sends no signal.
    receiveIncomingDelivery(files, QString("not a list"));
    EXPECT_EQ(changes.size(), 4);

    // takeBatch hands over the counts gathered so far, 4 failed and 1 too large, and resets both
    // to zero for the next batch.
    const TakenIncomingBatch taken = files.takeBatch();
    EXPECT_EQ(taken.failed, 4);
    EXPECT_EQ(taken.tooLarge, 1);
    EXPECT_EQ(files.failed(), 0);
    EXPECT_EQ(files.tooLarge(), 0);
}

TEST(IncomingNoticeTest, TitleAndBodyFollowTheRefusedFilesAndTheCounts)
{
    // With no argument this gives the types registered on this device. Its text lacks the PDF
    // files that localOpenTypes() includes.
    const QString kinds = acceptedKindsText(registeredOpenTypesFor());
    EXPECT_EQ(kinds, "photos, videos and music");
    EXPECT_EQ(acceptedKindsText(localOpenTypes()), "photos, videos, music and PDF files");
    EXPECT_EQ(acceptedKindsText({}), "");

    struct Case {
        QStringList refused;
        int failed;
        int tooLarge;
        IncomingNotice notice;
    };
    const QString canShow = "Kestrova can show photos, videos and music on this device.";
    // The title counts refused, unreadable and too-large files together. A single refused name is
    // shown by name, several become a number, and a lone too-large file reads as "this file". The
    // accepted-kinds sentence follows only in the rows where a file was refused for its type. In
    // the fourth row, 1 refused plus 2 failed gives 3 files.
    const Case cases[] = {
        {{"report.pdf"}, 0, 0, {"Kestrova cannot show report.pdf", canShow}},
        {{"a.pdf", "b.txt"}, 0, 0, {"Kestrova cannot show 2 files", canShow}},
        {{}, 0, 1, {"Kestrova cannot open this file", "1 is too large: a photo or PDF can be up to 512 MB."}},
        {{"a.pdf"}, 2, 0, {"Kestrova cannot open 3 files", "2 could not be read. " + canShow}},
        {{}, 1, 2,
         {"Kestrova cannot open 3 files", "2 are too large: a photo or PDF can be up to 512 MB. 1 could not be read."}},
    };
    for (const Case &c : cases) {
        // Labels each row by its expected title, so a failing row can be told apart.
        SCOPED_TRACE(c.notice.title.toStdString());
        EXPECT_EQ(cannotShowNotice(c.refused, kinds, c.failed, c.tooLarge), c.notice);
    }
}

TEST(IncomingFileCheckTest, OnlyAbsolutePathsOfReadableRegularFilesPass)
{
    // The directory gets a 5-byte regular file, a FIFO named like a photo, and a symbolic link to
    // the file.
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.jpg");
    QFile(file).open(QIODevice::WriteOnly);
    QFile(file).resize(5);
    const QString fifo = dir.filePath("pipe.jpg");
    // Without the pipe the test has nothing to check, so a failed mkfifo stops it here.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QFile::link(file, dir.filePath("link.jpg"));

    // Expected, in order: the regular file passes; the directory, the missing path and the
    // relative name fail; the link passes; the FIFO fails despite its .jpg name; and the path with
    // a trailing newline fails.
    const auto checked = checkIncomingFiles({file, dir.path(), dir.filePath("missing.jpg"), "photo.jpg",
                                             dir.filePath("link.jpg"), fifo, file + "\n"});
    QList<bool> readable;
    for (const auto &each : checked)
        readable.append(each.readable);
    EXPECT_EQ(readable, (QList<bool>{true, false, false, false, true, false, false}));
    // The size comes from the file on disk: 5, from the resize above.
    EXPECT_EQ(checked[0].size, 5);
}

TEST(IncomingFileCheckTest, NamesLoseDirectionAndControlCharactersAndExtensionsNeedAStem)
{
    // Only the last component is kept, with either separator. The right-to-left override is
    // dropped, so the name reads in its true order.
    EXPECT_EQ(incomingDisplayName("C:\\Users\\me\\evil\u202Egpj.exe"), "evilgpj.exe");
    EXPECT_EQ(incomingDisplayName("/home/me/a\tb.jpg"), "ab.jpg");
    // A name that is all extension has no stem and so no extension. A dot in a directory name is
    // never taken as one, and extensions come back lower-cased.
    EXPECT_EQ(incomingExtension("/music/.mp3"), "");
    EXPECT_EQ(incomingExtension("/videos/CLIP.MKV"), "mkv");
    EXPECT_EQ(incomingExtension("/a.b/noext"), "");
}

TEST(LaunchGuardTest, LetsOnlyWebPagesDocumentsAndMediaThrough)
{
    // Trailing dots and spaces do not hide an extension, so "notes.txt. . ." is still text. A
    // colon, a direction mark or zero-width character, an executable extension, or no extension at
    // all each refuses the name.
    const std::pair<const char *, bool> names[] = {
        {"C:\\Users\\me\\Report.PDF", true}, {"notes.txt. . .", true},     {"/x/setup.exe", false},
        {"/x/a:b.pdf", false},               {"/x/\u202Efdp.exe", false},  {"/x/README", false},
        {"/x/movie.mkv", true},              {"/x/zero\u200Bwidth.mp3", false},
    };
    for (const auto &[name, launchable] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isLaunchableFileName(QString::fromUtf8(name)), launchable);
    }
    // Web URLs with a host pass whatever file they name. A file URL passes only with an empty
    // host, no query or fragment, and a launchable name; an escape such as %20 is allowed but %00
    // is not. Everything else is blocked, including empty text and strings that are not URIs.
    const std::pair<const char *, bool> urls[] = {
        {"https://nas.example/files/x.exe", false}, {"http://127.0.0.1:9/h/k/v.mp4", false},
        {"not a uri at all", true},                 {"", true},
        {"javascript:alert(1)", true},              {"ms-settings:display", true},
        {"http:///no-host", true},                  {"relative/a.pdf", true},
        {"file:///home/me/run.bat", true},          {"file:///home/me/a.pdf?x=1", true},
        {"file://server/share/a.pdf", true},        {"file:///home/me/a%20b.mp4", false},
        {"file:///home/me/a.pdf#page", true},       {"file:///home/me/x%00.mp4", true},
    };
    for (const auto &[url, blocked] : urls) {
        SCOPED_TRACE(url);
        EXPECT_EQ(isLaunchBlocked(QString::fromUtf8(url)), blocked);
    }
}

TEST(LocalOpenRegistryTest, AFileKeepsItsTokenAndTheLatestFacts)
{
    LocalOpenRegistry registry;
    const LocalSource source{.path = "/p/a.jpg"};
    // Registering the same source again returns the first token, but the name, size and time are
    // replaced by the newer ones.
    const QString token = registry.registerFile(source, "image/jpeg", Timestamp::fromSecondsSinceEpoch(1), "a.jpg", 1);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(token).hasMatch());
    EXPECT_EQ(registry.registerFile(source, "image/jpeg", Timestamp::fromSecondsSinceEpoch(2), "b.jpg", 2), token);
    const auto session = registry.sessionOf(token);
    ASSERT_TRUE(session);
    // The entry id is the token behind a local: prefix.
    EXPECT_EQ(session->entry.id, "local:" + token);
    EXPECT_EQ(session->entry.name, "b.jpg");
    EXPECT_EQ(session->entry.sizeBytes, 2);
    // Files opened from outside can be neither written nor shared.
    EXPECT_FALSE(session->entry.capabilities.canWrite);
    EXPECT_FALSE(session->entry.capabilities.canShare);
    // newToken needs no registry, and two calls give different tokens.
    EXPECT_NE(LocalOpenRegistry::newToken(), LocalOpenRegistry::newToken());
}

TEST(LocalOpenRegistryTest, ABatchOpensTogetherAndAnOlderTokenAlone)
{
    LocalOpenRegistry registry;
    const auto add = [&](const char *path) {
        // Registers each path as a PNG named after the path without its leading slash, with an
        // empty timestamp and size 1.
        return registry.registerFile({.path = QString(path)}, "image/png", {}, QString(path).mid(1), 1);
    };
    const QString old = add("/old.png");
    const QString a = add("/a.png");
    const QString b = add("/b.png");
    // a and b are grouped; old was registered earlier and stays outside the group.
    registry.setBatch({a, b});
    QStringList names;
    // batchOf any member returns the whole batch, in the order given to setBatch.
    for (const auto &session : registry.batchOf(b))
        names.append(session.entry.name);
    EXPECT_EQ(names, (QStringList{"a.png", "b.png"}));
    // A token outside any batch comes back alone, and an unknown token gives an empty list.
    ASSERT_EQ(registry.batchOf(old).size(), 1);
    EXPECT_EQ(registry.batchOf(old).front().entry.name, "old.png");
    EXPECT_TRUE(registry.batchOf("0123").isEmpty());
}

TEST(OpenKindTest, TheMimeTypeWinsOverTheExtension)
{
    // Sets only the name, MIME type and entry type. The MIME type defaults to empty, so the
    // extension decides.
    const auto kindOf = [](const char *name, const char *mime = "", EntryType type = EntryType::file) {
        FileEntry entry;
        entry.name = name;
        entry.mimeType = mime;
        entry.type = type;
        return openKindFor(entry);
    };
    // A folder opens as nothing, whatever its name.
    EXPECT_EQ(kindOf("a.pdf", "", EntryType::folder), OpenKind::none);
    EXPECT_EQ(kindOf("A.PDF"), OpenKind::pdf);
    // A trailing dot, or no dot at all, gives no extension and so no kind.
    EXPECT_EQ(kindOf("a."), OpenKind::none);
    EXPECT_EQ(kindOf("noext"), OpenKind::none);
    // A non-empty MIME type overrides the .pdf extension.
    EXPECT_EQ(kindOf("a.pdf", "image/png"), OpenKind::image);
    EXPECT_EQ(kindOf("clip.mp4", "video/mp4"), OpenKind::video);
    EXPECT_EQ(registeredOpenTypesFor().size(), 23);
}

} // namespace
} // namespace kestrova
