// The entry menu of the narrow layout's rows: its button, its items in
// order under the folder's rights, and its actions reaching the fake NAS.
// Loaded offscreen at a phone width and driven by object names.
#include "files_screen_fixture.h"

#include "core/theme/theme_mode.h"
#include "support/screenshots.h"

#include <QQuickItem>

namespace kestrova {
namespace {

// A phone-sized window, narrow enough for the layout whose rows carry a menu button.
const QSize narrow{420, 860};

class FilesEntryMenuTest : public testing::FilesScreenFixture {
protected:
    // A folder and a file are added to the root of the fake NAS before any screen loads. Their ids
    // name the row items, as entry-<id> and entry-menu-<id>.
    FilesEntryMenuTest()
    {
        docs = idOf(nas.files().addFolder("root", "Docs"));
        notes = idOf(nas.files().addFile("root", "notes.txt", "hello"));
    }

    // Loads the screen at the given size and waits until the file's row exists, so each test
    // starts with the listing shown.
    void load(QSize size = narrow)
    {
        loadScreen(size);
        waitFor([&] { return item("entry-" + notes) != nullptr; });
    }

    // The keys of the menu shown, in order.
    QStringList menuKeys() const
    {
        // Each element of the menu's entries property is a map, and only its key is kept.
        QStringList keys;
        for (const QVariant &entry : screen.find<QObject>(QStringLiteral("files-context-menu"))->property("entries").toList())
            keys << entry.toMap().value(QStringLiteral("key")).toString();
        return keys;
    }

    void closeMenu()
    {
        // Escape sent to the window closes the menu; settling lets the popup go away before the
        // next click.
        QTest::keyClick(&screen.window(), Qt::Key_Escape);
        screen.settle();
    }

    QString docs, notes;
};

TEST_F(FilesEntryMenuTest, OffersItsItemsInOrderUnderTheFolderRights)
{
    // One row per rights setting: the sharing flag given to the sharing hooks, the capabilities
    // set on the root, and the keys expected for a file and for a folder.
    struct Case {
        const char *what;
        bool sharing;
        Json capabilities;
        QStringList fileKeys;
        QStringList folderKeys;
    };
    // Compared with the first case: sharing off, or can_share false, drops the share items;
    // can_write false drops rename and cut; can_trash false drops delete. Files always offer
    // open-with, and share-with-user appears only for folders.
    const std::vector<Case> cases{
        {"writable, sharing", true, Json::object(),
         {"menu-share-link", "menu-open-with", "menu-download", "menu-copy", "menu-rename", "menu-cut", "menu-delete",
          "menu-properties"},
         {"menu-share-link", "menu-share-user", "menu-download", "menu-copy", "menu-rename", "menu-cut", "menu-delete",
          "menu-properties"}},
        {"no sharing here (a guest)", false, Json::object(),
         {"menu-open-with", "menu-download", "menu-copy", "menu-rename", "menu-cut", "menu-delete", "menu-properties"},
         {"menu-download", "menu-copy", "menu-rename", "menu-cut", "menu-delete", "menu-properties"}},
        {"read-only, may trash", true, Json{{"can_write", false}, {"can_share", false}},
         {"menu-open-with", "menu-download", "menu-copy", "menu-delete", "menu-properties"},
         {"menu-download", "menu-copy", "menu-delete", "menu-properties"}},
        {"read-only, no trash", true, Json{{"can_write", false}, {"can_trash", false}, {"can_share", false}},
         {"menu-open-with", "menu-download", "menu-copy", "menu-properties"},
         {"menu-download", "menu-copy", "menu-properties"}},
    };
    load();
    for (const Case &c : cases) {
        // The browse cache is cleared so that the reopened drive fetches the root again and picks
        // up its new capabilities instead of the cached ones.
        sharing->sharingOffered = c.sharing;
        nas.files().setField("root", "capabilities", c.capabilities);
        container.read(driveBrowseCacheProvider).clear();
        openDefaultDrive();
        screen.settle();
        waitFor([&] { return item("entry-menu-" + notes) != nullptr; });

        click("entry-menu-" + notes);
        EXPECT_EQ(menuKeys(), c.fileKeys) << c.what;
        // Each key must also be an item on screen, not only an entry of the menu model.
        for (const QString &key : c.fileKeys)
            EXPECT_NE(item(key), nullptr) << c.what << " " << key.toStdString();
        // The file's menu is closed before the folder's is opened, so the two menus' keys stay
        // apart.
        closeMenu();
        click("entry-menu-" + docs);
        EXPECT_EQ(menuKeys(), c.folderKeys) << c.what;
        closeMenu();
    }
}

TEST_F(FilesEntryMenuTest, RenameFromTheMenuReachesTheNasAndCopyOffersPaste)
{
    load();
    click("entry-menu-" + notes);
    click(QStringLiteral("menu-rename"));
    // The rename dialog appears asynchronously, so the test waits for its field.
    waitFor([&] { return item(QStringLiteral("rename-field")) != nullptr; });
    QQuickItem *field = item(QStringLiteral("rename-field"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("notes.txt"));
    // Ready to type over: the whole name selected in the focused field.
    const auto *input = field->property("field").value<QQuickItem *>();
    EXPECT_TRUE(input->hasActiveFocus());
    EXPECT_EQ(input->property("selectedText").toString(), QStringLiteral("notes.txt"));
    // What typing does: the text, and the edit that the dialog keeps.
    field->setProperty("text", QStringLiteral("  todo.txt "));
    QMetaObject::invokeMethod(field, "changed", Q_ARG(QString, QStringLiteral("  todo.txt ")));
    screen.settle();
    click(QStringLiteral("rename-save"));
    waitFor([&] { return nas.files().childNamed("root", "todo.txt").has_value(); });
    EXPECT_EQ(idOf((*nas.files().childNamed("root", "todo.txt"))["id"]), notes);
    EXPECT_FALSE(nas.files().childNamed("root", "notes.txt").has_value());

    // The paste button exists only while the clipboard holds something.
    EXPECT_EQ(item(QStringLiteral("files-paste")), nullptr) << "nothing to paste yet";
    click("entry-menu-" + docs);
    click(QStringLiteral("menu-copy"));
    // Copying puts the folder's id into the controller's clipboard, and the paste button then
    // shows up.
    EXPECT_EQ(state().clipboard, QStringList{docs});
    waitFor([&] { return item(QStringLiteral("files-paste")) != nullptr; });
}

TEST_F(FilesEntryMenuTest, OnlyNarrowRowsOutsideSelectionModeHaveTheButton)
{
    load();
    ASSERT_NE(item("entry-menu-" + docs), nullptr);
    // In selection mode every row loses its button, the selected row and the others alike.
    files().enterSelectionMode(notes);
    waitFor([&] { return item("entry-menu-" + docs) == nullptr; });
    EXPECT_EQ(item("entry-menu-" + notes), nullptr);
    // Clearing the selection ends selection mode and brings the buttons back.
    files().clearSelection();
    waitFor([&] { return item("entry-menu-" + notes) != nullptr; });

    // Both the window and the root item are resized to a desktop size; the toolbar appearing marks
    // the switch to the wide layout.
    screen.window().resize(1440, 900);
    screen.root()->setSize({1440, 900});
    waitFor([&] { return item(QStringLiteral("files-toolbar")) != nullptr; });
    EXPECT_EQ(item("entry-menu-" + notes), nullptr) << "the wide layout has the context menu instead";
}

// The menu open over the narrow layout in both themes; the pictures go to
// KESTROVA_SCREENSHOT_DIR when it is set, for a person to look at.
class FilesEntryMenuPicturesTest : public FilesEntryMenuTest, public ::testing::WithParamInterface<ThemeMode> {
protected:
    // The theme is set before any screen loads. The extra files, with varied sizes and name
    // lengths, fill the listing that the picture shows.
    FilesEntryMenuPicturesTest()
    {
        container.overrideWithValue(initialThemeModeProvider, GetParam());
        nas.files().addFile("root", "Annual report 2026.pdf", std::string(180000, 'p'));
        nas.files().addFile("root", "budget.xlsx", std::string(24000, 'x'));
        nas.files().addFile("root", "Holiday photo with a rather long name.jpg", std::string(52000, 'j'));
    }
};

TEST_P(FilesEntryMenuPicturesTest, TheMenuOfAFileAtAPhoneWidth)
{
    load();
    click("entry-menu-" + notes);
    // Properties is the menu's last item, so its presence shows the menu fully open before the
    // picture is taken.
    ASSERT_NE(item(QStringLiteral("menu-properties")), nullptr);
    EXPECT_TRUE(testing::saveScreenshotIfAsked(screen, QStringLiteral("files-narrow-entry-menu"), GetParam()));
}

// Runs the picture test once in light and once in dark.
INSTANTIATE_TEST_SUITE_P(Themes, FilesEntryMenuPicturesTest, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace kestrova
