/*
 * Drives the file browser's controller through the shared fixture on virtual time. It checks quiet
 * realtime reloads, the drive-gone signal, selection, clipboard, sorting and view settings, moving
 * up through folders, encrypted names and folders, and the reset after sign-out or clearing. Tests
 * act through the controller or the realtime browser, then read the result from the controller's
 * state and from the requests the fake NAS saw. Time moves only through advance, so debounce
 * delays are measured to the millisecond.
 */
#include "files_fixture.h"

#include "core/events/realtime_file_browser.h"
#include "core/files/drive_browse_cache.h"
#include "core/identity/sign_out_steps.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Shortcuts to the realtime browser and the end-to-end session notifier. Both are read from the
// same container as the controller, so changes made through them reach it.
class FilesControllerTest : public testing::FilesFixture {
protected:
    RealtimeFileBrowser &realtime() { return container.read(realtimeFileBrowserProvider); }
    E2eeSessionState session() { return container.read(e2eeSessionProvider).value(); }
    // Replaces the whole session state; only unlocked is given, so every other field takes its
    // default.
    void setUnlocked(bool unlocked) { container.read(e2eeSessionProvider).set({.unlocked = unlocked}); }
};

TEST_F(FilesControllerTest, ABurstOfFileEventsGivesOneQuietReloadAfterTheLast)
{
    // With no drive open, the scheduled refresh has nothing to reload, so a full second passes
    // with no list request.
    realtime().scheduleRealtimeRefresh();
    advance(1s);
    EXPECT_EQ(requestsTo("/api/v1/files"), 0) << "no drive open: nothing to reload";

    openDefaultDrive();
    // Ten events 100 ms apart; each one restarts the wait, so no reload goes out during the burst.
    for (int i = 0; i < 10; ++i) {
        realtime().scheduleRealtimeRefresh();
        advance(100ms);
    }
    EXPECT_EQ(requestsTo("/api/v1/files"), 0);
    // Added after the burst, the file can only show up through the reload that follows.
    nas.files().addFile("root", "arrived.txt", "x");
    // The loop ended with a 100 ms advance, so 299 ms more is 399 ms after the last event, one
    // short of the 400 ms wait.
    advance(299ms);
    EXPECT_EQ(requestsTo("/api/v1/files"), 0) << "399 ms after the last event";
    advance(1ms);
    EXPECT_EQ(requestsTo("/api/v1/files"), 1);
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("arrived.txt")});
    EXPECT_FALSE(state().isLoading);
    // Two more seconds bring no further request, so the whole burst yields exactly one reload.
    advance(2s);
    EXPECT_EQ(requestsTo("/api/v1/files"), 1);
}

TEST_F(FilesControllerTest, AQuietReloadThatFailsChangesNothing)
{
    nas.files().addFile("root", "kept.txt", "x");
    openDefaultDrive();
    const FilesState before = state();
    // The next list request is answered with a 400. The quiet reload must neither show an error
    // nor drop the listing, so the whole state must compare equal to the snapshot.
    nas.answerNext("GET", "/api/v1/files", {400, R"({"error_code": "VALIDATION_X", "message": "x"})"});
    realtime().scheduleRealtimeRefresh();
    // 400 ms is the quiet delay traced in the burst test, so the refresh has fired by now.
    advance(400ms);
    EXPECT_EQ(requestsTo("/api/v1/files"), 1);
    EXPECT_EQ(state(), before);
}

TEST_F(FilesControllerTest, TheDriveGoneEventReachesTheOpenDrive)
{
    openDefaultDrive();
    // The default drive was opened without a drive id, so the realtime browser holds none, yet
    // markDriveGone still reaches the open drive.
    EXPECT_EQ(realtime().driveId(), std::nullopt);
    realtime().markDriveGone(QStringLiteral("This drive is no longer connected."));
    EXPECT_TRUE(state().driveGone);
    EXPECT_EQ(state().error, QStringLiteral("This drive is no longer connected."));
}

TEST_F(FilesControllerTest, SelectionClipboardSortAndViewSettings)
{
    openDefaultDrive();
    // Two entries are selected and then both toggled off; emptying the selection also leaves
    // selection mode.
    files().selectOnly(QStringLiteral("a"));
    files().toggleSelected(QStringLiteral("b"));
    EXPECT_EQ(state().selection, (QStringList{"a", "b"}));
    files().toggleSelected(QStringLiteral("a"));
    files().toggleSelected(QStringLiteral("b"));
    EXPECT_FALSE(state().selectionMode);
    files().enterSelectionMode(QStringLiteral("c"));
    // Cutting marks the clipboard as cut and ends selection mode with an empty selection.
    files().cutToClipboard({QStringLiteral("c")});
    EXPECT_TRUE(state().clipboardIsCut);
    EXPECT_TRUE(state().selection.isEmpty());
    EXPECT_FALSE(state().selectionMode);

    // A new sort field starts ascending, and each repeat of the same field flips the direction.
    files().setSort(FileSortField::size);
    EXPECT_TRUE(state().sortAscending);
    files().setSort(FileSortField::size);
    EXPECT_FALSE(state().sortAscending);
    files().setSort(FileSortField::size);
    EXPECT_TRUE(state().sortAscending) << "the same field twice returns to ascending";
    // View mode flips from the default list to grid, and hidden entries become shown.
    files().toggleViewMode();
    files().toggleShowHidden();
    EXPECT_EQ(state().viewMode, FileViewMode::grid);
    EXPECT_TRUE(state().showHidden);

    // Opening the drive again must reset the view settings and the clipboard changed above.
    openDefaultDrive();
    EXPECT_EQ(state().viewMode, FileViewMode::list) << "a drive opens with the defaults";
    EXPECT_TRUE(state().clipboard.isEmpty());
}

TEST_F(FilesControllerTest, GoingUpFollowsTheParentsToTheRoot)
{
    // Folder A sits under root and B under A; the fake NAS returns the ids, and the controller
    // sees them through idOf.
    const std::string a = nas.files().addFolder("root", "A");
    const std::string b = nas.files().addFolder(a, "B");
    openDefaultDrive();
    EXPECT_FALSE(files().canGoUp());
    run(files().openFolder(idOf(a)));
    run(files().openFolder(idOf(b)));
    // Root, A and B make three breadcrumb steps.
    EXPECT_EQ(state().breadcrumb().size(), 3);
    // Each goUp loads the parent folder, so it is run to completion before the current folder is
    // checked.
    run(files().goUp());
    EXPECT_EQ(state().currentFolderId, idOf(a));
    run(files().goUp());
    EXPECT_EQ(state().currentFolderId, QStringLiteral("root"));
    EXPECT_FALSE(files().canGoUp());
}

TEST_F(FilesControllerTest, LockedNamesArePlaceholdersAndUnlockingReloadsThem)
{
    // The fake folder flows strip the sealed: prefix from encrypted entries while the session is
    // unlocked. Setting the storage kind to e2ee makes this folder an encrypted one.
    const std::string vault = nas.files().addFolder("root", "sealed:Vault");
    nas.files().setField(vault, "storage_kind", "e2ee");
    nas.files().addFile("root", "plain.txt", "x");
    openDefaultDrive();
    // While locked, the encrypted folder shows a placeholder name and the plain file keeps its
    // own.
    EXPECT_EQ(visibleNames(), (QStringList{"Encrypted folder", "plain.txt"}));

    // Unlocking must reload the listing once, so the decorated names come from a fresh load.
    const int lists = requestsTo("/api/v1/files");
    setUnlocked(true);
    settle();
    EXPECT_EQ(requestsTo("/api/v1/files"), lists + 1);
    EXPECT_EQ(visibleNames(), (QStringList{"Vault", "plain.txt"}));

    // Locking again shows the placeholder at once, with no settle or reload in between.
    setUnlocked(false);
    EXPECT_EQ(visibleNames(), (QStringList{"Encrypted folder", "plain.txt"}));
}

TEST_F(FilesControllerTest, AnEncryptedFolderAtTheRootIsMadeUnderAPlainParent)
{
    openDefaultDrive();
    // Success returns no message; the flows receive the plain root as parent, along with the name.
    EXPECT_EQ(run(files().createEncryptedFolderHere(QStringLiteral("Secret"))), std::nullopt);
    ASSERT_EQ(e2ee->created.size(), 1u);
    EXPECT_EQ(e2ee->created[0].first.id, QStringLiteral("root"));
    EXPECT_FALSE(e2ee->created[0].first.encrypted());
    EXPECT_EQ(e2ee->created[0].second, QStringLiteral("Secret"));
    EXPECT_EQ(requestsTo("/api/v1/files"), 1) << "the folder is reloaded";

    // The fake flows throw an ApiException with the given code. A shared-ancestor refusal gets its
    // own sentence, and any other code gets the generic one.
    e2ee->refuseWith = QStringLiteral("PERMISSION_E2EE_ANCESTOR_SHARED");
    const FilesState before = state();
    EXPECT_EQ(run(files().createEncryptedFolderHere(QStringLiteral("Other"))),
              QStringLiteral("This location is inside a folder that is shared with others. Remove that share or link "
                             "first, then create the encrypted folder."));
    e2ee->refuseWith = QStringLiteral("VALIDATION_X");
    EXPECT_EQ(run(files().createEncryptedFolderHere(QStringLiteral("Other"))),
              QStringLiteral("Could not create the encrypted folder"));
    // Neither refusal changed the state.
    EXPECT_EQ(state(), before);
}

TEST_F(FilesControllerTest, AFailedEncryptedRenameBringsTheStoredNameBack)
{
    // Unlocked, the folder shows as Vault. The fake encrypted rename always throws, so the shown
    // name must return to the decorated stored one.
    const std::string vault = nas.files().addFolder("root", "sealed:Vault");
    nas.files().setField(vault, "storage_kind", "e2ee");
    setUnlocked(true);
    openDefaultDrive();
    files().rename(idOf(vault), QStringLiteral("Renamed"));
    settle();
    EXPECT_EQ(visibleNames(), QStringList{QStringLiteral("Vault")});
    EXPECT_TRUE(nas.fileOperations().empty()) << "encrypted names never go out in the clear";
}

TEST_F(FilesControllerTest, SignOutLeavesNothingOfTheUserShown)
{
    nas.files().addFile("root", "private.txt", "x");
    openDefaultDrive();
    // The clipboard entry and the cached browse listing are what the sign-out must wipe.
    files().copyToClipboard({state().entries.front().id});
    // This step must reset the controller's state to its defaults and remove the active NAS's
    // cached listing.
    container.read(signOutStepsProvider).forgetWhatScreensShow();
    EXPECT_EQ(state(), FilesState{});
    EXPECT_FALSE(container.read(driveBrowseCacheProvider).read(activeNas, std::nullopt));

    openDefaultDrive();
    EXPECT_EQ(requestsTo("/api/v1/files/browse"), 2) << "the next user's opening asks the NAS";
}

TEST_F(FilesControllerTest, ALoadStillRunningWhenTheBrowserIsClearedIsDropped)
{
    nas.files().addFile("root", "private.txt", "x");
    // Only the scripted browse answer is held back, so the opening is still waiting on it when
    // clear runs.
    nas.holdScriptedReplies();
    nas.answerNext("GET", "/api/v1/files/browse",
                   {200, Json{{"root", *nas.files().entry("root")}, {"files", Json::array()}}.dump()});
    auto opening = testing::startTask(files().openDrive(std::nullopt, QStringLiteral("Main"), std::nullopt));
    settle();
    // Clearing happens while the load is pending. After the release the load finishes, but it must
    // write its result neither into the state nor into the cache.
    files().clear();
    nas.releaseScriptedReplies();
    settle();
    EXPECT_TRUE(opening->done);
    EXPECT_EQ(state(), FilesState{});
    EXPECT_FALSE(container.read(driveBrowseCacheProvider).read(activeNas, std::nullopt));
}

} // namespace
} // namespace kestrova
