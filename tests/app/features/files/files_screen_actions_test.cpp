// What the files screen does with an entry beyond browsing: opening files
// through the open feature, saving them to this computer, the share items of
// its menus and the encrypted-folder prompt. Loaded offscreen over the fake
// NAS and driven by object names.
#include "files_screen_fixture.h"

#include "core/files/device_saver.h"
#include "core/theme/theme_mode.h"
#include "features/files/e2ee_unlock_prompts.h"
#include "features/media/viewer_scope.h"
#include "support/copy_of.h"
#include "support/screenshots.h"

#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace kestrova {
namespace {

// The encryption session's prompts as a person answers them: the unlock
// dialog unlocks the session or is closed (or the set-up is chosen there),
// and the set-up page finishes or is left.
class ScriptedUnlockPrompts final : public E2eeUnlockPrompts {
public:
    // Holds the session by reference, so the unlock these prompts set reaches the same notifier
    // the container hands the screen; that notifier has to outlive the prompts.
    explicit ScriptedUnlockPrompts(StateNotifier<E2eeSessionState> &session) : _session(session) {}

    // Records "unlock", then unlocks the session only when dialogUnlocks is set, and separately
    // answers dialogAnswer. So the session can end up unlocked while the dialog reports closed,
    // which is how the tests model an unlock: dialogUnlocks true with the default closed answer.
    QCoro::Task<E2eeUnlockOutcome> showUnlockDialog(QObject *) override
    {
        shown << QStringLiteral("unlock");
        if (dialogUnlocks)
            _session.set({.unlocked = true});
        co_return testing::copyOf(dialogAnswer);
    }
    // Records "set-up". When setUpFinishes is set it unlocks the session and returns true;
    // otherwise it returns false and leaves the session as it was, which the tests treat as the
    // page being left.
    QCoro::Task<bool> pushSetUp(QObject *) override
    {
        shown << QStringLiteral("set-up");
        if (setUpFinishes)
            _session.set({.unlocked = true});
        co_return setUpFinishes;
    }

    // With these defaults the dialog closes without unlocking and the set-up page is left, so a
    // test that scripts nothing sees every prompt refused.
    bool dialogUnlocks = false;
    E2eeUnlockOutcome dialogAnswer = E2eeUnlockOutcome::closed;
    bool setUpFinishes = false;
    // Every prompt shown, in order. Tests compare the whole list, so a prompt shown twice or in
    // another order fails them.
    QStringList shown;

private:
    StateNotifier<E2eeSessionState> &_session;
};

// A well-formed key record for the fake NAS. With it set, the encrypted flow starts at the unlock
// dialog; without it, at the set-up page. One test swaps kdf_salt for a number to make the record
// unreadable.
Json keyRecord()
{
    return Json{{"kdf_salt", "c2FsdHNhbHRzYWx0c2FsdA=="},
                {"kdf_params", {{"algorithm", "argon2id"}, {"memory", 65536}, {"iterations", 3}, {"parallelism", 4}}},
                {"wrapped_master_key", "AQ=="},
                {"verifier", "dmVyaWZpZXI="},
                {"created_at", "2024-06-01T10:00:00Z"}};
}

// Root holds a folder, two files and an encrypted folder, Vault. The unlock prompts are the
// scripted ones, reachable through unlock.
class FilesScreenActionsTest : public testing::FilesScreenFixture {
protected:
    FilesScreenActionsTest()
    {
        // The container builds the prompts when the provider is first read and owns them through
        // the returned unique_ptr. The factory keeps a raw pointer in unlock so tests can script
        // and inspect them, and that pointer stays null until the provider is read.
        container.override(e2eeUnlockPromptsProvider, [this](Container &c) {
            auto made = std::make_unique<ScriptedUnlockPrompts>(c.read(e2eeSessionProvider));
            unlock = made.get();
            return std::unique_ptr<E2eeUnlockPrompts>(std::move(made));
        });
        docs = idOf(nas.files().addFolder("root", "Docs"));
        notes = idOf(nas.files().addFile("root", "notes.txt", "hello"));
        photo = idOf(nas.files().addFile("root", "photo.jpg", "jpeg"));
        vault = idOf(nas.files().addFolder("root", "Vault"));
        // storage_kind e2ee marks Vault as encrypted, so opening it while the session is locked
        // goes through the unlock prompts.
        nas.files().setField(vault.toStdString(), "storage_kind", "e2ee");
    }

    void load()
    {
        loadScreen();
        // The notes entry appearing is taken as the listing having loaded.
        waitFor([&] { return item("entry-" + notes) != nullptr; });
        // Forces the factory above to run, so unlock is set before any test dereferences it.
        container.read(e2eeUnlockPromptsProvider);
    }

    // The window's host of saves: every folder asked for is `saveFolder`.
    DeviceSaver &hostSavesInto(const QString &folder)
    {
        // Attaches a host, then answers each folderRequested at once with the given folder under
        // its request id, so no save waits on a person. The saver is the connection's context.
        DeviceSaver &saver = container.read(deviceSaverProvider);
        saver.attachHost();
        QObject::connect(&saver, &DeviceSaver::folderRequested, &saver,
                         [&saver, folder](int id, QObject *) { saver.answerFolder(id, folder); });
        return saver;
    }

    QString fileText(const QString &path) const
    {
        QFile file(path);
        // An unreadable or absent file reads as "(missing)", so a failed comparison shows that
        // instead of an empty string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing)");
    }

    void typeFolderName(const QString &name)
    {
        waitFor([&] { return item(QStringLiteral("new-folder-field")) != nullptr; });
        // What typing does: the text, and the edit that the dialog keeps.
        QQuickItem *field = item(QStringLiteral("new-folder-field"));
        field->setProperty("text", name);
        QMetaObject::invokeMethod(field, "changed", Q_ARG(QString, name));
        // Settles so the dialog has taken the name before Create is clicked. The name goes in as
        // typed, spaces included, so any trimming is the screen's.
        screen.settle();
        click(QStringLiteral("new-folder-create"));
    }

    // Ids the fake NAS gave the four root entries, turned into text by idOf.
    QString docs, notes, photo, vault;
    // Owned by the container and set by the factory on first read.
    ScriptedUnlockPrompts *unlock = nullptr;
};

TEST_F(FilesScreenActionsTest, ADoubleClickedPictureOpensInTheViewerAmongItsFolder)
{
    load();
    const ViewerScopeController &viewer = container.read(viewerScopeProvider);
    // The spy exists before the double click, so the scope change it causes is not missed.
    QSignalSpy scoped(&viewer, &ViewerScopeController::changed);
    doubleClick("entry-" + photo);
    waitFor([&] { return !scoped.isEmpty(); });
    const ViewerScope &scope = viewer.scope();
    ASSERT_FALSE(scope.entries.isEmpty());
    // selectedIndex must point at the double-clicked picture among the scope's entries.
    EXPECT_EQ(scope.entries.at(scope.selectedIndex).id, photo);
    // The scope has as many entries as the listing, so the viewer pages through the whole folder
    // rather than showing one picture.
    EXPECT_EQ(scope.entries.size(), state().entries.size()) << "the viewer pages through the folder";
}

TEST_F(FilesScreenActionsTest, DownloadSavesFromTheNasTheFileWasBrowsedOnUnderAFreeName)
{
    load();
    QTemporaryDir into;
    // told carries the message as its second argument, which is read below with at(1).
    QSignalSpy told(&hostSavesInto(into.path()), &DeviceSaver::told);

    click("entry-" + notes);
    waitFor([&] { return item(QStringLiteral("details-download")) != nullptr; });
    click(QStringLiteral("details-download"));
    // Waiting on the count keeps the second save's signal apart from the first.
    waitFor([&] { return told.size() == 1; });
    EXPECT_EQ(told.at(0).at(1).toString(), "Saved to " + into.filePath("notes.txt"));
    EXPECT_EQ(fileText(into.filePath("notes.txt")), "hello");

    // Another NAS is browsed view only: a double click saves its file, from it.
    other.files().addFile("root", "notes.txt", "theirs");
    // otherNas is browsed without write rights, so the screen shows the view-only marker and the
    // banner.
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    screen.settle();
    waitFor([&] { return item(QStringLiteral("files-view-only")) != nullptr; });
    // The other fake NAS has its own id for the file, read back by name rather than reused from
    // this NAS.
    const QString theirs = QString::fromStdString((*other.files().childNamed("root", "notes.txt"))["id"]);
    waitFor([&] { return item("entry-" + theirs) != nullptr; });
    EXPECT_NE(item(QStringLiteral("files-read-only-banner")), nullptr);
    // On a view-only drive, a double click on a file saves it instead of opening it.
    doubleClick("entry-" + theirs);
    waitFor([&] { return told.size() == 2; });
    // notes.txt is already in the folder from the first save, so the second save gets notes
    // (1).txt instead of overwriting it; the text "theirs" shows it came from the other NAS.
    EXPECT_EQ(told.at(1).at(1).toString(), "Saved to " + into.filePath("notes (1).txt"));
    EXPECT_EQ(fileText(into.filePath("notes (1).txt")), "theirs");
}

TEST_F(FilesScreenActionsTest, ShareItemsOpenTheDialogsOnlyWhereSharingIsOffered)
{
    load();
    rightClick("entry-" + docs);
    // Folders offer user and link sharing, files a single share item. Each click below appends
    // kind:id@name to shareDialogs, in order.
    EXPECT_EQ(item(QStringLiteral("menu-share")), nullptr) << "a folder has links and members, not one share";
    click(QStringLiteral("menu-share-user"));
    rightClick("entry-" + docs);
    click(QStringLiteral("menu-share-link"));
    rightClick("entry-" + notes);
    EXPECT_EQ(item(QStringLiteral("menu-share-user")), nullptr);
    click(QStringLiteral("menu-share"));
    click("entry-" + notes);
    waitFor([&] { return item(QStringLiteral("details-share")) != nullptr; });
    // The details pane's share item opens the same file-link dialog as the menu, hence the two
    // equal last entries.
    click(QStringLiteral("details-share"));
    EXPECT_EQ(sharing->shareDialogs, (QStringList{"user:" + docs + "@Docs", "link-folder:" + docs + "@Docs",
                                                  "link-file:" + notes + "@notes.txt",
                                                  "link-file:" + notes + "@notes.txt"}));

    // A guest, or no sharing on this computer; then a folder that forbids it.
    for (const auto &[offered, folderAllows] : {std::pair{false, true}, std::pair{true, false}}) {
        sharing->sharingOffered = offered;
        nas.files().setField("root", "capabilities", Json{{"can_share", folderAllows}});
        // Clearing the browse cache makes the reopen fetch root again, so the new capabilities are
        // read instead of the cached ones.
        container.read(driveBrowseCacheProvider).clear();
        openDefaultDrive();
        screen.settle();
        waitFor([&] { return item("entry-" + docs) != nullptr; });
        rightClick("entry-" + docs);
        // menu-open being present shows the menu did open, so the missing share items are not just
        // a closed menu.
        EXPECT_NE(item(QStringLiteral("menu-open")), nullptr);
        for (const char *key : {"menu-share-link", "menu-share-user", "menu-share"})
            EXPECT_EQ(item(QString::fromLatin1(key)), nullptr) << key << " offered " << offered;
        // Escape closes the menu, so the next click lands on the entry.
        QTest::keyClick(&screen.window(), Qt::Key_Escape);
        screen.settle();
        click("entry-" + notes);
        waitFor([&] { return item("details-" + notes) != nullptr; });
        EXPECT_EQ(item(QStringLiteral("details-share")), nullptr) << "offered " << offered;
    }
}

TEST_F(FilesScreenActionsTest, ALockedEncryptedFolderOpensOnlyOnceUnlocked)
{
    load();
    doubleClick("entry-" + vault);
    // With the defaults the dialog closes and the session stays locked.
    waitFor([&] { return unlock->shown.size() == 1; });
    settle();
    // currentFolderId stays root: a closed dialog leaves Vault unopened.
    EXPECT_EQ(state().currentFolderId, "root") << "the dialog was closed";

    // Second try: the dialog answers setUpChosen without unlocking, then the set-up page finishes
    // and unlocks, and only then does Vault open. Across both tries, shown collects unlock,
    // unlock, set-up.
    unlock->dialogAnswer = E2eeUnlockOutcome::setUpChosen;
    unlock->setUpFinishes = true;
    doubleClick("entry-" + vault);
    waitFor([&] { return state().currentFolderId == vault; });
    EXPECT_EQ(unlock->shown, (QStringList{"unlock", "unlock", "set-up"}));
}

TEST_F(FilesScreenActionsTest, WithoutKeysANewEncryptedFolderStartsWithSetUpAndLeavingItEndsTheFlow)
{
    load();
    // No key record is on the fake NAS, so choosing encrypted goes to the set-up page, not the
    // unlock dialog.
    click(QStringLiteral("files-new-folder-wide"));
    waitFor([&] { return item(QStringLiteral("new-folder-encrypted")) != nullptr; });
    EXPECT_NE(item(QStringLiteral("new-folder-normal")), nullptr);
    click(QStringLiteral("new-folder-encrypted"));
    // setUpFinishes stays false, so the page is left.
    waitFor([&] { return unlock->shown == QStringList{"set-up"}; });
    settle();
    screen.settle();
    // Leaving the set-up page ends the flow: no name is asked for and nothing is created.
    EXPECT_EQ(item(QStringLiteral("new-folder-field")), nullptr) << "no name is asked for";
    EXPECT_TRUE(e2ee->created.empty());
}

TEST_F(FilesScreenActionsTest, WithKeysTheUnlockDialogComesFirstThenTheNameThenCreated)
{
    // With a key record set before loading, the flow starts at the unlock dialog.
    nas.setKeyRecord(keyRecord());
    load();
    // The dialog unlocks while answering closed, and the unlocked session is what lets the flow go
    // on to the name.
    unlock->dialogUnlocks = true;
    click(QStringLiteral("files-new-folder-wide"));
    waitFor([&] { return item(QStringLiteral("new-folder-encrypted")) != nullptr; });
    click(QStringLiteral("new-folder-encrypted"));
    // The name is typed with spaces around it; both the snack and the created entry show it
    // trimmed to Secrets.
    typeFolderName(QStringLiteral("  Secrets "));
    waitFor([&] { return snackText() == QStringLiteral("Created \"Secrets\""); });
    EXPECT_EQ(unlock->shown, QStringList{"unlock"});
    ASSERT_EQ(e2ee->created.size(), 1u);
    // Each created item pairs the parent folder with the name, here root.
    EXPECT_EQ(e2ee->created[0].first.id, "root");
    EXPECT_EQ(e2ee->created[0].second, "Secrets");

    // Inside an encrypted folder a new folder is encrypted too: no kind to choose.
    run(files().openFolder(vault));
    screen.settle();
    // The fake refuses the next creation with this code, and the snack carries the sentence for
    // it.
    e2ee->refuseWith = QStringLiteral("PERMISSION_E2EE_ANCESTOR_SHARED");
    click(QStringLiteral("files-new-folder-wide"));
    // No kind sheet appears here: the name field comes straight after the toolbar button.
    typeFolderName(QStringLiteral("Inner"));
    waitFor([&] { return snackText().startsWith(QStringLiteral("This location is inside a folder that is shared")); });
    EXPECT_EQ(item(QStringLiteral("new-folder-normal")), nullptr);
    // The refused attempt is still recorded, with Vault as its parent.
    EXPECT_EQ(e2ee->created.back().first.id, vault);
}

TEST_F(FilesScreenActionsTest, KeysThatCannotBeReadEndTheFlowWithTheirSentence)
{
    Json unreadable = keyRecord();
    // A number where the salt text belongs makes the record unreadable.
    unreadable["kdf_salt"] = 5;
    nas.setKeyRecord(unreadable);
    load();
    click(QStringLiteral("files-new-folder-wide"));
    waitFor([&] { return item(QStringLiteral("new-folder-encrypted")) != nullptr; });
    click(QStringLiteral("new-folder-encrypted"));
    // Any snack counts. The flow ends there, before any prompt or name field.
    waitFor([&] { return !snackText().isEmpty(); });
    EXPECT_TRUE(unlock->shown.isEmpty());
    EXPECT_EQ(item(QStringLiteral("new-folder-field")), nullptr);
}

TEST_F(FilesScreenActionsTest, APictureOfTheActiveNasBecomesTheStudioLogo)
{
    // Only the picture carries an image mime type; the text file is text/plain and the folder has
    // none set.
    nas.files().setField(photo.toStdString(), "mime_type", "image/jpeg");
    nas.files().setField(notes.toStdString(), "mime_type", "text/plain");
    // logo_file_id starts as null, so the successful save visibly sets it.
    nas.studioProfile().setProfile(Json{{"studio_name", "Lumen"}, {"logo_file_id", nullptr}});
    load();
    // Neither the folder nor the text file offers the logo item, while menu-open shows their menus
    // did open.
    for (const QString &id : {docs, notes}) {
        rightClick("entry-" + id);
        EXPECT_NE(item(QStringLiteral("menu-open")), nullptr);
        EXPECT_EQ(item(QStringLiteral("menu-use-as-logo")), nullptr) << id.toStdString();
        QTest::keyClick(&screen.window(), Qt::Key_Escape);
        screen.settle();
    }

    rightClick("entry-" + photo);
    click(QStringLiteral("menu-use-as-logo"));
    waitFor([&] { return snackText() == QStringLiteral("Studio logo updated."); });
    // The save sets the id and adds the file's name, keeping the studio name.
    EXPECT_EQ(nas.studioProfile().profile(),
              (Json{{"studio_name", "Lumen"}, {"logo_file_id", photo.toStdString()}, {"logo_file_name", "photo.jpg"}}));

    // Each way it can fail, told instead of the success.
    const struct {
        std::function<void()> arrange;
        QString told;
    } failures[] = {
        {[&] { nas.answerNext("PUT", "/api/v1/studio-profile",
                              {500, R"({"error_code":"INTERNAL","message":"Logo store is full.","request_id":"r"})"}); },
         "Logo store is full."},
        {[&] { nas.answerNext("PUT", "/api/v1/studio-profile", {200, "<html>", "text/html"}); },
         "Could not save your studio branding."},
        {[&] { nas.studioProfile().setSupported(false); }, "This Kestrova needs an update for studio branding."},
    };
    // Each answerNext scripts one reply to the next PUT, so a case affects only its own click.
    // setSupported(false) stays in force afterwards, which is why it comes last.
    for (const auto &failure : failures) {
        failure.arrange();
        rightClick("entry-" + photo);
        click(QStringLiteral("menu-use-as-logo"));
        // The snack shows the server's message when the reply has one, a general sentence when the
        // reply is not JSON, and an update sentence when branding is unsupported.
        waitFor([&] { return snackText() == failure.told; });
    }

    // The same picture on another NAS, browsed view only, does not offer it.
    const std::string theirs = other.files().addFile("root", "photo.jpg", "jpeg");
    // The file has the same mime type as on this NAS, so only the view-only drive explains the
    // missing item.
    other.files().setField(theirs, "mime_type", "image/jpeg");
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    waitFor([&] { return item("entry-" + idOf(theirs)) != nullptr; });
    rightClick("entry-" + idOf(theirs));
    EXPECT_NE(item(QStringLiteral("menu-open")), nullptr);
    EXPECT_EQ(item(QStringLiteral("menu-use-as-logo")), nullptr);
}

TEST_F(FilesScreenActionsTest, TheStudioLogoOutcomeIsShownEvenAfterTheScreenWasLeft)
{
    // The picture needs an image mime type for the logo item to appear.
    nas.files().setField(photo.toStdString(), "mime_type", "image/jpeg");
    // The screen as a routed page that can go, in a window that stays.
    ASSERT_TRUE(screen.loadText(QStringLiteral("import QtQuick\nimport Kestrova\nimport Kestrova.Features\n"
                                               "Item { id: frame\n"
                                               "  Loader { id: page; anchors.fill: parent; sourceComponent: FilesScreen {"
                                               " route: ({ params: { driveId: \"\" }, query: {}, extra: \"Main\" }) } }\n"
                                               "  function leave() { page.active = false }\n"
                                               "  function keepSnackBars() { SnackBars.hostOf(frame).duration = 3600000 } }"),
                                {1440, 900}))
        << screen.errors().toStdString();
    waitFor([&] { return item("entry-" + photo) != nullptr; });
    // Long-lived snack bars keep the later message on screen until it is checked.
    QMetaObject::invokeMethod(screen.root(), "keepSnackBars");

    nas.answerNext("PUT", "/api/v1/studio-profile",
                   {500, R"({"error_code":"INTERNAL","message":"Logo store is full.","request_id":"r"})"});
    // Holding replies keeps the scripted 500 back until the screen is gone.
    nas.holdScriptedReplies();
    rightClick("entry-" + photo);
    click(QStringLiteral("menu-use-as-logo"));
    // One held reply means the PUT was sent before the page leaves.
    waitFor([&] { return nas.heldScriptedReplies() == 1; });
    // Deactivating the Loader destroys the FilesScreen, while the window and its snack host stay.
    QMetaObject::invokeMethod(screen.root(), "leave");
    screen.settle();
    ASSERT_EQ(screen.find(QStringLiteral("files-screen")), nullptr);

    nas.releaseScriptedReplies();
    // The failure still reaches the window's snack bars after the screen that asked for the save
    // was destroyed.
    waitFor([&] { return snackText() == QStringLiteral("Logo store is full."); });
}

TEST_F(FilesScreenActionsTest, UndoingTheDeleteOfAnEncryptedEntryAsksToUnlockFirst)
{
    load();
    // Each case sets whether the dialog unlocks, what it answers, and whether the entry is
    // expected to be restored.
    const struct {
        const char *name;
        bool dialogUnlocks;
        E2eeUnlockOutcome answer;
        bool restored;
    } cases[] = {
        {"Closed", false, E2eeUnlockOutcome::closed, false},
        // The set-up page is not offered here: choosing it leaves the session locked.
        {"Set-up chosen", false, E2eeUnlockOutcome::setUpChosen, false},
        {"Unlocked", true, E2eeUnlockOutcome::closed, true},
    };
    for (const auto &each : cases) {
        // Each case gets a fresh encrypted folder named after it, so an earlier case's delete does
        // not interfere.
        const QString sealed = idOf(nas.files().addFolder("root", each.name));
        nas.files().setField(sealed.toStdString(), "storage_kind", "e2ee");
        run(files().refreshFolder());
        waitFor([&] { return item("entry-" + sealed) != nullptr; });
        // Prompts and restore requests are reset per case, so each assertion sees only its own.
        unlock->shown.clear();
        unlock->dialogUnlocks = each.dialogUnlocks;
        unlock->dialogAnswer = each.answer;
        // setUpFinishes is true in every case, yet shown must list only unlock: the undo never
        // pushes the set-up page.
        unlock->setUpFinishes = true;
        sharing->restoreAsked.clear();

        rightClick("entry-" + sealed);
        click(QStringLiteral("menu-delete"));
        // Waits for the delete to reach the NAS, so the undo has to restore from trash rather than
        // withdraw a queued change.
        run(files().deletesSettled());
        // clickOnly leaves the settling to the waitFor below.
        clickOnly(QStringLiteral("snack-bar-action"));
        waitFor([&] { return !unlock->shown.isEmpty(); });
        EXPECT_EQ(unlock->shown, QStringList{"unlock"}) << each.name;
        // A restore is asked for only when the session was unlocked; otherwise the cannot-undo
        // sentence shows instead.
        EXPECT_EQ(sharing->restoreAsked, each.restored ? QStringList{sealed} : QStringList()) << each.name;
        EXPECT_EQ(snackText() == QStringLiteral("Couldn't undo — the file is in Trash."), !each.restored) << each.name;
    }
}

// The new menus and prompts in both themes; the pictures go to
// KESTROVA_SCREENSHOT_DIR when it is set, for a person to look at.
class FilesScreenPicturesTest : public FilesScreenActionsTest, public ::testing::WithParamInterface<ThemeMode> {
protected:
    FilesScreenPicturesTest()
    {
        // The theme is set before the screen reads it, so the screen loads in the parameter's
        // theme.
        container.overrideWithValue(initialThemeModeProvider, GetParam());
        // Two more files, of 180000 and 24000 repeated letters, give the pictured listing varied
        // rows.
        nas.files().addFile("root", "Annual report 2026.pdf", std::string(180000, 'p'));
        nas.files().addFile("root", "budget.xlsx", std::string(24000, 'x'));
    }

    void picture(const QString &name)
    {
        // The helper's result is expected to be true, so a failed save fails the test.
        EXPECT_TRUE(testing::saveScreenshotIfAsked(screen, "files-" + name, GetParam()));
    }
};

TEST_P(FilesScreenPicturesTest, ShareItemsAndTheNewFolderPrompts)
{
    load();
    // Selecting notes puts the details pane, with its share item, into the picture.
    click("entry-" + notes);
    waitFor([&] { return item(QStringLiteral("details-share")) != nullptr; });
    rightClick("entry-" + docs);
    ASSERT_NE(item(QStringLiteral("menu-share-user")), nullptr);
    picture("context-menu-share");
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    // Clears the selection left by the first click before the new-folder sheet is opened.
    click(QStringLiteral("batch-clear"));

    click(QStringLiteral("files-new-folder-wide"));
    waitFor([&] { return item(QStringLiteral("new-folder-encrypted")) != nullptr; });
    picture("new-folder-sheet");

    // The key record is set after load and the dialog is scripted to unlock, so choosing encrypted
    // leads to the name field.
    unlock->dialogUnlocks = true;
    nas.setKeyRecord(keyRecord());
    click(QStringLiteral("new-folder-encrypted"));
    waitFor([&] { return item(QStringLiteral("new-folder-field")) != nullptr; });
    picture("new-encrypted-folder");
    // Escape dismisses the name dialog before the drive is switched.
    QTest::keyClick(&screen.window(), Qt::Key_Escape);

    other.files().addFile("root", "Holiday plan.pdf", std::string(52000, 'h'));
    run(files().openDrive(std::nullopt, QStringLiteral("Other"), otherNas));
    waitFor([&] { return item(QStringLiteral("files-read-only-banner")) != nullptr; });
    picture("view-only");
}

TEST_P(FilesScreenPicturesTest, TheStudioLogoItemAndTwoMessagesAtOnce)
{
    nas.files().setField(photo.toStdString(), "mime_type", "image/jpeg");
    load();
    // The window's messages stay while they are looked at.
    QVariant snackBars;
    // The root's snackBars returns the window's snack host. Its duration is raised so that both
    // messages stay up for the picture.
    ASSERT_TRUE(QMetaObject::invokeMethod(screen.root(), "snackBars", Q_RETURN_ARG(QVariant, snackBars)));
    snackBars.value<QObject *>()->setProperty("duration", 3600000);

    rightClick("entry-" + photo);
    ASSERT_NE(item(QStringLiteral("menu-use-as-logo")), nullptr);
    picture("context-menu-studio-logo");
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    screen.settle();

    rightClick("entry-" + notes);
    click(QStringLiteral("menu-delete"));
    rightClick("entry-" + photo);
    click(QStringLiteral("menu-use-as-logo"));
    // snackTexts lists the oldest first: the delete's message, then the logo's.
    waitFor([&] { return snackTexts() == QStringList{"\"notes.txt\" deleted", "Studio logo updated."}; });
    picture("two-messages");
}

// Every test of the suite runs once per theme, light and dark.
INSTANTIATE_TEST_SUITE_P(Themes, FilesScreenPicturesTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace kestrova
