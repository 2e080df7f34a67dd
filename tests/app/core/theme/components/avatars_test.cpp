/*
 * Loads AppAvatar, AvatarMenu and NotificationTile into a QmlScreen and checks them through named
 * children, properties, grabbed pixels, clicks and keys. The avatar tests cover initials from the
 * first and last words, the text size chosen by radius, and photo bytes taking precedence over a
 * URL, with the initials shown after a failed URL. They also cover the edit badge and the busy
 * spinner. The menu tests cover toggling, running an entry, opening above the avatar near the
 * bottom and keyboard use. The tile test covers the unread look, the icon for each tone and which
 * tiles take taps.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// Encodes a 64 by 48 solid-colour PNG in memory, used both as photo bytes and as file content.
QByteArray pngOf(QColor colour)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(AppAvatarTest, InitialsComeFromTheFirstAndLastWords)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AppAvatar { objectName: "avatar" } })")));
    QQuickItem *avatar = screen.find("avatar");
    // Runs of spaces or tabs are trimmed and split, a middle word is ignored, and a single word
    // gives one letter. A blank name gives "?", and initials are uppercased, accented letters
    // included.
    for (const auto &[name, initials] : std::vector<std::pair<const char *, const char *>>{
             {"  Ada   Lovelace  ", "AL"},
             {"grace brewster hopper", "GH"},
             {"linus", "L"},
             {"", "?"},
             {" \t ", "?"},
             {"élodie durand", "ÉD"},
             {"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"}, // a character beyond 16 bits stays whole
         }) {
        avatar->setProperty("displayName", QString::fromUtf8(name));
        screen.settle();
        EXPECT_EQ(screen.find("app-avatar-initials")->property("text").toString(), QString::fromUtf8(initials))
            << name;
    }
}

TEST(AppAvatarTest, TheRadiusChoosesTheInitialsTextRole)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AppAvatar { objectName: "avatar"; displayName: "Ada" } })")));
    // A radius up to 20 gives 13 px text, above 20 up to 28 gives 20, and above 28 gives 24; in
    // each case the circle is twice the radius wide.
    for (const auto &[radius, pixelSize] : std::vector<std::pair<double, int>>{
             {12, 13}, {20, 13}, {20.5, 20}, {28, 20}, {28.5, 24}, {48, 24}}) {
        screen.find("avatar")->setProperty("radius", radius);
        screen.settle();
        EXPECT_EQ(screen.find("app-avatar-initials")->property("font").value<QFont>().pixelSize(), pixelSize)
            << radius;
        EXPECT_EQ(screen.find("app-avatar-circle")->width(), 2 * radius);
    }
}

class AvatarPhotoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen.loadText(scene(R"(
Rectangle { color: "white"; AppAvatar { objectName: "avatar"; x: 10; y: 10; displayName: "Ada Lovelace"; radius: 30 } })")));
        avatar = screen.find("avatar");
    }

    QString fileUrl(const char *name, QColor colour)
    {
        // Writes a real PNG into the temporary directory and returns its file URL, so the photo
        // loads from disk.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf(colour));
        return QUrl::fromLocalFile(path).toString();
    }

    // The colour at the centre of the circle once the photo has loaded or failed.
    QColor centre()
    {
        QObject *photo = screen.find<QObject>(QStringLiteral("app-avatar-photo"));
        // Waits until the photo leaves the loading state, so both a loaded and a failed photo end
        // the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return photo->property("status").toInt() != 2; })); // Image.Loading
        screen.settle();
        // (40, 40) is the circle's centre: the avatar sits at (10, 10) with radius 30.
        return screen.window().grabWindow().pixelColor(40, 40);
    }

    void set(const char *property, const QVariant &value)
    {
        avatar->setProperty(property, value);
        screen.settle();
    }

    QTemporaryDir dir;
    QmlScreen screen;
    QQuickItem *avatar = nullptr;
};

TEST_F(AvatarPhotoTest, BytesWinOverTheUrlAndAFailedUrlLeavesTheInitialsUntilAnotherIsGiven)
{
    // With no photo, the centre shows the initials circle in the light theme's primaryContainer
    // colour.
    EXPECT_EQ(centre(), AppTheme::light().colors.primaryContainer);

    set("photoUrl", fileUrl("blue.png", Qt::blue));
    EXPECT_EQ(centre(), QColor(Qt::blue));
    set("photoBytes", pngOf(Qt::red));
    EXPECT_EQ(centre(), QColor(Qt::red));
    set("photoBytes", QVariant());

    set("photoUrl", QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png"))).toString());
    EXPECT_EQ(centre(), AppTheme::light().colors.primaryContainer);
    EXPECT_TRUE(avatar->property("_imageFailed").toBool());
    EXPECT_TRUE(screen.find("app-avatar-initials")->isVisible());

    set("photoUrl", fileUrl("green.png", Qt::green));
    EXPECT_FALSE(avatar->property("_imageFailed").toBool());
    EXPECT_EQ(centre(), QColor(Qt::green));
}

TEST(AppAvatarBadgeTest, TheEditBadgeTakesTapsAndKeysAndTheSpinnerWins)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    property int edits: 0
    AppAvatar { objectName: "plain"; radius: 20 }
    AppAvatar { objectName: "avatar"; x: 100; radius: 40; editable: true; onEditPhoto: parent.edits++ }
})")));
    // A plain avatar is twice its radius wide; an editable one of radius 40 grows from 80 to 92 to
    // hold the badge.
    EXPECT_EQ(screen.find("plain")->width(), 40);
    QQuickItem *avatar = screen.find("avatar");
    EXPECT_EQ(avatar->size(), QSizeF(92, 92));
    QQuickItem *badge = avatar->findChild<QQuickItem *>(QStringLiteral("app-avatar-edit-badge"));
    ASSERT_TRUE(badge->isVisible());
    // The 48 by 48 badge sits in the bottom-right corner: x = 100 + 92 - 48 = 144 and y = 92 - 48
    // = 44.
    EXPECT_EQ(QmlScreen::sceneRect(badge), QRectF(100 + 92 - 48, 92 - 48, 48, 48));
    screen.click(badge);
    EXPECT_EQ(screen.root()->property("edits").toInt(), 1);
    // Once it has keyboard focus, the badge takes Space too, raising edits a second time.
    badge->forceActiveFocus(Qt::TabFocusReason);
    screen.key(Qt::Key_Space);
    EXPECT_EQ(screen.root()->property("edits").toInt(), 2);

    // busy hides the badge and shows a 24 by 24 spinner whose top-left is 36 in from the
    // bottom-right corner: x = 156 and y = 56.
    avatar->setProperty("busy", true);
    screen.settle();
    EXPECT_FALSE(badge->isVisible());
    QQuickItem *spinner = avatar->findChild<QQuickItem *>(QStringLiteral("app-avatar-busy"));
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(QmlScreen::sceneRect(spinner), QRectF(100 + 92 - 36, 92 - 36, 24, 24));
}

class AvatarMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 600 by 400 window leaves room to move the avatar near the bottom later.
        ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    id: root
    property var chosen: []
    AvatarMenu {
        objectName: "menu-avatar"; x: 300; y: 20; displayName: "Ada Lovelace"
        items: [
            { label: "Profile", icon: "person", onTap: () => root.chosen = root.chosen.concat(["profile"]) },
            { label: "Sign out", icon: "logout", onTap: () => root.chosen = root.chosen.concat(["sign out"]) }
        ]
    }
})"),
                                        {600, 400}));
        avatar = screen.find("menu-avatar");
        // The popup is reached through the avatar's menu property, and its opened flag is what
        // open() reports.
        menu = avatar->property("menu").value<QObject *>();
    }

    bool open() { return menu->property("opened").toBool(); }
    QStringList chosen() { return screen.root()->property("chosen").toStringList(); }

    QmlScreen screen;
    QQuickItem *avatar = nullptr;
    QObject *menu = nullptr;
};

TEST_F(AvatarMenuTest, TheAvatarTogglesTheMenuAndAnEntryRunsItsActionAndCloses)
{
    screen.click(avatar);
    ASSERT_TRUE(open());
    QQuickItem *profile = screen.find("avatar-menu-item-0");
    QQuickItem *signOut = screen.find("avatar-menu-item-1");
    EXPECT_EQ(profile->property("text").toString(), QStringLiteral("Profile"));
    EXPECT_LT(QmlScreen::sceneRect(profile).top(), QmlScreen::sceneRect(signOut).top());
    // With room below, the entries are listed in order under the avatar.
    EXPECT_GE(QmlScreen::sceneRect(profile).top(), QmlScreen::sceneRect(avatar).bottom());

    // A second click closes the menu without running any action.
    screen.click(avatar);
    EXPECT_FALSE(open());
    EXPECT_TRUE(chosen().isEmpty());

    screen.click(avatar);
    screen.click(screen.find("avatar-menu-item-1"));
    EXPECT_FALSE(open());
    EXPECT_EQ(chosen(), QStringList{"sign out"});

    // Near the bottom of the window the menu opens above the avatar.
    avatar->setY(350);
    screen.click(avatar);
    ASSERT_TRUE(open());
    EXPECT_LE(QmlScreen::sceneRect(screen.find("avatar-menu-item-1")).bottom(), QmlScreen::sceneRect(avatar).top());
}

TEST_F(AvatarMenuTest, WorksFromTheKeyboard)
{
    // Space opens the menu from focus, and Escape closes it and hands focus back to the avatar.
    avatar->forceActiveFocus(Qt::TabFocusReason);
    screen.key(Qt::Key_Space);
    ASSERT_TRUE(open());
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(open());
    EXPECT_TRUE(avatar->hasActiveFocus());

    // Two Down presses then Return choose the second entry, "Sign out", and close the menu.
    screen.key(Qt::Key_Space);
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    EXPECT_FALSE(open());
    EXPECT_EQ(chosen(), QStringList{"sign out"});
}

TEST(NotificationTileTest, UnreadRowsStandOutAndTheToneSetsTheIcon)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    property int taps: 0
    NotificationTile {
        objectName: "unread"; width: 400; title: "Backup complete"; body: "128 photos backed up to your NAS."
        timeLabel: "2m ago"; tone: "success"; unread: true; tappable: true; onTapped: parent.taps++
    }
    NotificationTile { objectName: "read"; width: 400; title: "Drive almost full"; timeLabel: "1h ago"; tone: "accent" }
})"))) << screen.errors().toStdString();
    // Colours are compared against the light theme.
    const AppTheme &theme = AppTheme::light();
    auto part = [&](const char *tile, const char *name) {
        return screen.find(tile)->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    EXPECT_TRUE(part("unread", "notification-tile-dot")->isVisible());
    EXPECT_EQ(part("unread", "notification-tile-background")->property("color").value<QColor>(),
              theme.colors.surfaceContainerHighest);
    // An unread title is weight 700, while a read one is 600.
    EXPECT_EQ(part("unread", "notification-tile-title")->property("font").value<QFont>().weight(), 700);
    EXPECT_EQ(part("unread", "notification-tile-icon")->property("icon").toString(), QStringLiteral("check_circle"));

    EXPECT_FALSE(part("read", "notification-tile-dot")->isVisible());
    // A read tile's background is fully transparent.
    EXPECT_EQ(part("read", "notification-tile-background")->property("color").value<QColor>().alpha(), 0);
    EXPECT_EQ(part("read", "notification-tile-title")->property("font").value<QFont>().weight(), 600);

    // accent shares info's icon, and each other tone has an icon of its own.
    for (const auto &[tone, icon] : std::vector<std::pair<const char *, const char *>>{
             {"neutral", "notifications"}, {"success", "check_circle"}, {"warning", "warning"}, {"info", "info"},
             {"danger", "error"}, {"accent", "info"}, {"direct", "lock"}}) {
        screen.find("read")->setProperty("tone", QString::fromLatin1(tone));
        screen.settle();
        EXPECT_EQ(part("read", "notification-tile-icon")->property("icon").toString(), QLatin1String(icon)) << tone;
    }

    // A click and a Space on the tappable unread tile each count; the read tile is not tappable,
    // so the total is 2.
    screen.click(screen.find("unread"));
    screen.find("unread")->forceActiveFocus(Qt::TabFocusReason);
    screen.key(Qt::Key_Space);
    screen.click(screen.find("read")); // not tappable
    EXPECT_EQ(screen.root()->property("taps").toInt(), 2);
}

} // namespace
} // namespace kestrova
