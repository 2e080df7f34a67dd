/*
 * Checks how the file browser loads listings from the fake NAS. It covers opening a drive from the
 * browse cache and revalidating a stale listing, paging folders fifty at a time, and turning
 * failures into flags and sentences. It also covers dropping loads that a newer opening overtook,
 * deep openings, and browsing a second NAS. Tests script single replies with answerNext, hold them
 * back to keep a load waiting, and count the requests each path received. A plain drive opening
 * uses the browse endpoint and its cache, while folder pages use the list endpoint with an offset.
 */
#include "files_fixture.h"

#include "core/files/drive_browse_cache.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;

class FilesLoadingTest : public testing::FilesFixture {
protected:
    void addFiles(const std::string &parent, int count)
    {
        // Names are zero-padded to three digits, as in f000, f001 and f042.
        for (int i = 0; i < count; ++i)
            nas.files().addFile(parent, QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "x");
    }
    static std::string errorBody(const char *code)
    {
        // An error body in the NAS's shape, carrying the given error code.
        return Json{{"error_code", code}, {"message", "no"}}.dump();
    }
};

TEST_F(FilesLoadingTest, ADriveOpensFromTheCacheWithoutARequestUntilItIsStale)
{
    nas.files().addFolder("root", "Photos");
    // The first opening asks browse once and stores the listing in the browse cache; browseNasId
    // stays empty for the active NAS.
    openDefaultDrive();
    EXPECT_EQ(state().driveRootId, QStringLiteral("root"));
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Photos")});
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(state().browseNasId, std::nullopt);
    ASSERT_EQ(requestsTo("/api/v1/files/browse"), 1);

    nas.files().addFile("root", "new.txt", "x");
    // new.txt exists on the NAS, but only a fresh request would show it, so its absence proves
    // that the cache answered.
    advance(10s);
    openDefaultDrive();
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 1) << "a listing 10 s old opens without a request";
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Photos")});

    // 31 s after the first opening the listing is stale. It is shown first and then revalidated in
    // the background, which settle waits for.
    advance(21s);
    openDefaultDrive();
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Photos")}) << "the stale listing is shown at once";
    settle();
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 2);
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Photos"), QStringLiteral("new.txt")}));
}

TEST_F(FilesLoadingTest, ARevalidationLeavesThePagesTheUserLoadedMeanwhile)
{
    // 60 files make a second page. After 31 s the cached listing is stale, and the held, scripted
    // browse answer lists no files at all.
    addFiles("root", 60);
    openDefaultDrive();
    advance(31s);
    nas.holdScriptedReplies();
    nas.answerNext("GET", "/api/v1/files/browse", {200, Json{{"root", *nas.files().entry("root")}, {"files", Json::array()}}.dump()});
    openDefaultDrive();
    // The stale listing is shown at once, so page two loads from the list endpoint while the
    // revalidation is still held.
    run(files().loadMoreCurrentFolder());
    ASSERT_EQ(state().entries.size(), 60);
    nas.releaseScriptedReplies();
    settle();
    EXPECT_EQ(state().entries.size(), 60) << "the screen keeps its pages";
    const auto cached = container.read(driveBrowseCacheProvider).read(activeNas, std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->browse.files.isEmpty()) << "the cache holds the fresh answer";
}

TEST_F(FilesLoadingTest, FoldersPageByFiftyAndARepeatedEntryKeepsItsFirstPlace)
{
    // 120 files come as 50, then 50 more from offset 50, then the rest.
    addFiles("root", 120);
    openDefaultDrive();
    EXPECT_EQ(state().entries.size(), 50);
    EXPECT_TRUE(state().folderHasMore);

    run(files().loadMoreCurrentFolder());
    EXPECT_EQ(nas.seen("/api/v1/files").back().params.find("offset")->second, "50");
    EXPECT_EQ(state().entries.size(), 100);
    // folderPage counts from zero, so it is 1 after the second page.
    EXPECT_EQ(state().folderPage, 1);

    // The NAS's listing shifted: the third page starts with an entry already shown.
    Json page = Json::array();
    // The scripted third page holds the eleventh shown entry again, plus f110 to f112.
    page.push_back(*nas.files().entry(entryIds().at(10).toStdString()));
    for (int i = 0; i < 3; ++i)
        page.push_back(*nas.files().childNamed("root", QStringLiteral("f%1").arg(110 + i).toStdString()));
    nas.answerNext("GET", "/api/v1/files", {200, Json{{"files", page}}.dump()});
    run(files().loadMoreCurrentFolder());
    // Four entries came and the repeat is dropped: 100 + 3 = 103.
    EXPECT_EQ(state().entries.size(), 103);
    EXPECT_EQ(entryIds().indexOf(entryIds().at(10)), 10);
    EXPECT_FALSE(state().folderHasMore) << "a page of fewer than 50 ends the paging";
    // Paging has ended, so a further load sends no request.
    const int asked = requestsTo("/api/v1/files");
    run(files().loadMoreCurrentFolder());
    EXPECT_EQ(requestsTo("/api/v1/files"), asked);
}

TEST_F(FilesLoadingTest, AFailedPageShowsNoErrorAndTheSamePageIsAskedAgain)
{
    addFiles("root", 70);
    openDefaultDrive();
    // A single 500 answer for the second page; the page fails quietly and leaves paging as it was.
    nas.answerNext("GET", "/api/v1/files", {500, errorBody("UNKNOWN_ERROR")});
    run(files().loadMoreCurrentFolder());
    EXPECT_EQ(state().entries.size(), 50);
    EXPECT_FALSE(state().isLoadingMore);
    EXPECT_TRUE(state().folderHasMore);
    EXPECT_EQ(state().error, std::nullopt);
    // The retry asks for offset 50 again and gets the remaining 20.
    run(files().loadMoreCurrentFolder());
    EXPECT_EQ(nas.seen("/api/v1/files").back().params.find("offset")->second, "50");
    EXPECT_EQ(state().entries.size(), 70);
}

TEST_F(FilesLoadingTest, AQuietReloadKeepsPagesUnlessPagingIsReset)
{
    addFiles("root", 60);
    openDefaultDrive();
    run(files().loadMoreCurrentFolder());
    // Counted after page two, so only the quiet reload could add to it.
    const int lists = requestsTo("/api/v1/files");
    files().scheduleRealtimeRefresh();
    advance(400ms);
    EXPECT_EQ(requestsTo("/api/v1/files"), lists) << "nothing is reloaded past the first page";
    EXPECT_EQ(state().entries.size(), 60);

    container.read(e2eeSessionProvider).set({.unlocked = true}); // reloads with paging reset
    settle();
    EXPECT_EQ(state().entries.size(), 50);
    EXPECT_EQ(state().folderPage, 0);
}

TEST_F(FilesLoadingTest, LoadFailuresBecomeFlagsAndSentences)
{
    struct Case {
        const char *code;
        bool gone, slow, denied;
        const char *sentence;
    };
    const QString generic = QStringLiteral("Could not load files. Check your connection and try again.");
    // Each code maps to its own flags and sentence; NOT_FOUND_DRIVE falls back to the generic one.
    const Case cases[] = {
        {"GONE_DRIVE", true, false, false, "This drive is no longer connected."},
        {"UNAVAILABLE_DRIVE_SLOW", false, true, false, "This drive is taking long to respond."},
        {"PERMISSION_DRIVE_READONLY", false, false, true,
         "This folder is read-only, so nothing can be added or changed here. On a Mac the top level of the system "
         "disk is protected — pick a folder such as Desktop or Documents instead."},
        {"PERMISSION_DENIED", false, false, true,
         "You do not have permission to browse this folder. Ask an admin for access or approval."},
        {"PERMISSION_OS_DENIED", false, false, true,
         "You do not have permission to browse this folder. Ask an admin for access or approval."},
        {"NOT_FOUND_DRIVE", false, false, false, "Could not load files. Check your connection and try again."},
    };
    for (const Case &c : cases) {
        // None of these is tried again.
        nas.answerNext("GET", "/api/v1/files/browse", {c.gone ? 410 : 403, errorBody(c.code)});
        // A distinct drive id per case keeps the cases from sharing a cached listing.
        run(files().openDrive(QStringLiteral("drive-%1").arg(c.code), QStringLiteral("D"), std::nullopt));
        SCOPED_TRACE(c.code);
        EXPECT_EQ(state().driveGone, c.gone);
        EXPECT_EQ(state().driveSlow, c.slow);
        EXPECT_EQ(state().accessDenied, c.denied);
        EXPECT_EQ(state().error, QString::fromUtf8(c.sentence));
        EXPECT_FALSE(state().isLoading);
        // A failed opening leaves no drive open.
        EXPECT_EQ(state().driveRootId, std::nullopt);
    }
}

TEST_F(FilesLoadingTest, TheSameNetworkFailureReadsAsALoadOrARefresh)
{
    const std::string folder = nas.files().addFolder("root", "Docs");
    route->goOnline(QStringLiteral("http://127.0.0.1:9")); // nothing listens there
    run(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt));
    EXPECT_EQ(state().error, QStringLiteral("Could not load files. Check your connection and try again."));

    route->goOnline(nas.baseUrl());
    run(files().refreshFolder()); // a failed opening is retried at the root
    ASSERT_EQ(state().driveRootId, QStringLiteral("root"));
    run(files().openFolder(idOf(folder)));
    // The same unreachable address now hits a refresh of an open folder, so it reads as a refresh
    // failure.
    route->goOnline(QStringLiteral("http://127.0.0.1:9"));
    run(files().refreshFolder());
    EXPECT_EQ(state().error, QStringLiteral("Could not refresh files. Check your connection and try again."));
    EXPECT_EQ(state().driveRootId, QStringLiteral("root")) << "the drive stays open";
    EXPECT_EQ(state().entries.size(), 1);
}

TEST_F(FilesLoadingTest, AnOvertakenLoadNeverTouchesTheState)
{
    const std::string driveB = nas.files().addDrive("drive-b");
    nas.files().addFile(driveB, "b.txt", "x");
    nas.files().addFile("root", "a.txt", "x");
    // Only the scripted browse answer for drive A is held, so drive B's opening is answered and
    // completes first.
    nas.holdScriptedReplies();
    nas.answerNext("GET", "/api/v1/files/browse",
                   {200, Json{{"root", *nas.files().entry("root")}, {"files", Json::array({*nas.files().childNamed("root", "a.txt")})}}.dump()});
    auto openingA = testing::startTask(files().openDrive(std::nullopt, QStringLiteral("A"), std::nullopt));
    settle();
    run(files().openDrive(QStringLiteral("drive-b"), QStringLiteral("B"), std::nullopt));
    ASSERT_EQ(visibleNames(), QStringList{QStringLiteral("b.txt")});
    nas.releaseScriptedReplies();
    settle();
    // A's opening still finishes, but the state stays on drive B.
    EXPECT_TRUE(openingA->done);
    EXPECT_EQ(state().driveName, QStringLiteral("B"));
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("b.txt")});

    // A folder load overtaken by another folder opening.
    const std::string one = nas.files().addFolder(driveB, "one");
    const std::string two = nas.files().addFolder(driveB, "two");
    nas.files().addFile(one, "in-one.txt", "x");
    nas.files().addFile(two, "in-two.txt", "x");
    // Reloads drive B so that the new folders one and two are listed.
    run(files().refreshFolder());
    nas.holdScriptedReplies();
    nas.answerNext("GET", "/api/v1/files", {200, Json{{"files", Json::array({*nas.files().childNamed(one, "in-one.txt")})}}.dump()});
    // The load of folder one waits on its held page while folder two is opened and shown.
    auto loadingOne = testing::startTask(files().openFolder(idOf(one)));
    settle();
    run(files().openFolder(idOf(two)));
    nas.releaseScriptedReplies();
    settle();
    EXPECT_TRUE(loadingOne->done);
    EXPECT_EQ(state().currentFolderId, idOf(two));
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("in-two.txt")});
    for (const FileEntry &entry : state().entries)
        EXPECT_NE(entry.name, QStringLiteral("in-one.txt")) << "the overtaken page was dropped";
}

TEST_F(FilesLoadingTest, ADeepOpeningTakesTheFolderOrTheRootCapabilities)
{
    const std::string folder = nas.files().addFolder("root", "Shared");
    nas.files().setField(folder, "capabilities", Json{{"can_write", false}});
    nas.files().addFile(folder, "inside.txt", "x");
    // A deep opening names a folder under the drive. The folder is fetched by id, and its
    // capabilities apply, here can_write false.
    run(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt, idOf(folder)));
    EXPECT_EQ(state().currentFolderId, idOf(folder));
    EXPECT_EQ(state().driveRootId, QStringLiteral("root"));
    EXPECT_FALSE(state().folderCapabilities.canWrite);
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("inside.txt")});
    EXPECT_EQ(requestsTo("/api/v1/files/" + folder), 1);
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 0) << "a deep opening leaves the browse cache alone";

    const int gets = int(nas.seen().size());
    // Naming the root as the folder takes the root's capabilities, which allow writing.
    run(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt, QStringLiteral("root")));
    EXPECT_EQ(int(nas.seen().size()), gets + 2) << "root and list, no get of the root";
    EXPECT_TRUE(state().folderCapabilities.canWrite);
}

TEST_F(FilesLoadingTest, AnotherNasIsBrowsedViewOnlyAndTheActiveOneByItsIdIsNot)
{
    const std::string folder = other.files().addFolder("root", "Theirs");
    // nas-2 has its own client, so the drive is browsed there, and capabilities are denyAll in
    // every folder.
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    EXPECT_EQ(state().browseNasId, otherNas);
    EXPECT_EQ(state().folderCapabilities, FileCapabilities::denyAll);
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Theirs")});
    run(files().openFolder(idOf(folder)));
    EXPECT_EQ(state().folderCapabilities, FileCapabilities::denyAll) << "also where the folder allows everything";
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 0) << "the active NAS was not asked";

    // Naming the active NAS by its id treats it as the active one, with full rights and the browse
    // endpoint.
    run(files().openDrive(std::nullopt, QStringLiteral("Mine"), activeNas));
    EXPECT_EQ(state().browseNasId, std::nullopt);
    EXPECT_EQ(state().folderCapabilities, FileCapabilities::allowAll);
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 1);
}

TEST_F(FilesLoadingTest, WithoutASessionAnotherNasFailsWithTheGenericSentence)
{
    // Without a client for nas-2, clientForNas gives a null one, and the opening ends in the
    // generic load sentence.
    otherClient.reset();
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    EXPECT_EQ(state().error, QStringLiteral("Could not load files. Check your connection and try again."));
}

TEST_F(FilesLoadingTest, RefreshWhileLoadingSendsNothing)
{
    nas.holdScriptedReplies();
    // The failing browse answer is held, so the opening stays loading.
    nas.answerNext("GET", "/api/v1/files/browse", {500, errorBody("VALIDATION_X")});
    auto opening = testing::startTask(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt));
    settle();
    ASSERT_TRUE(state().isLoading);
    // A refresh while loading is dropped, so the browse count stays at one.
    run(files().refreshFolder());
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 1);
    // Releasing the held failure lets the opening finish.
    nas.releaseScriptedReplies();
    settle();
    EXPECT_TRUE(opening->done);
}

} // namespace
} // namespace kestrova
