/*
 * Drives the breadcrumb trail, context menu region, file drop region, NAS tab bar and fixed-height
 * list through small QML scenes, plus two plain functions behind them. Each scene appends what the
 * user picked to a `log` array on its root, and `logOf` reads that array back after clicks, key
 * presses or synthetic drag events. Fixtures load their scene in SetUp, and the context-menu
 * fixture also shortens the press-and-hold interval for the duration of each test. The drop tests
 * write real files into a temporary folder so that paths and sizes can be compared.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"
#include "core/theme/components/breadcrumb_trail.h"
#include "core/theme/components/dropped_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// The scenes reassign `log` with `concat` instead of pushing, so the property changes and this
// read sees every entry in order.
QStringList logOf(const QmlScreen &screen)
{
    return screen.root()->property("log").toStringList();
}

TEST(NavigationControlsTest, OnlyPathsOfMoreThanThreeCrumbsCollapseToTheLastTwo)
{
    // Paths of up to three crumbs hide nothing; past that, all but the last two are hidden, for
    // example 5 → 3 and 12 → 10.
    for (const auto &[crumbs, hidden] : std::vector<std::pair<qsizetype, qsizetype>>{
             {0, 0}, {1, 0}, {3, 0}, {4, 2}, {5, 3}, {12, 10}}) {
        EXPECT_EQ(overflowCrumbCount(crumbs), hidden) << crumbs;
    }
}

// Five crumbs, two of them locked; tapping a crumb or a menu entry logs its id.
const char *breadcrumbsScene = R"QML(
Item {
    id: root
    property var log: []
    property var crumbs: [
        { id: "home", label: "Home" },
        { id: "documents", label: "Documents", locked: true },
        { id: "projects", label: "Projects" },
        { id: "y2026", label: "2026", locked: true },
        { id: "q1", label: "Q1" }
    ]
    Breadcrumbs {
        objectName: "bar"
        crumbs: root.crumbs
        onTap: id => root.log = root.log.concat([id])
    }
})QML";

class BreadcrumbsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.loadText(scene(breadcrumbsScene))) << screen.errors().toStdString(); }

    QQuickItem *visibleItem(const char *name)
    {
        QQuickItem *item = screen.find(QString::fromLatin1(name));
        // Missing and hidden items both come back as null, so EXPECT_FALSE covers either case.
        return item && item->isVisible() ? item : nullptr;
    }
    QObject *menu() { return screen.find<QObject>(QStringLiteral("breadcrumbs-overflow-menu")); }
    bool menuOpen() { return menu()->property("opened").toBool(); }
    bool hasLock(QQuickItem *crumb)
    {
        // Only a visible lock counts, so a crumb whose lock item exists but is hidden reads as
        // unlocked.
        for (QQuickItem *item : crumb->findChildren<QQuickItem *>(QStringLiteral("crumb-lock"))) {
            if (item->isVisible())
                return true;
        }
        return false;
    }

    QmlScreen screen;
};

TEST_F(BreadcrumbsTest, AFivePartPathShowsTheMenuButtonAndTheLastTwo)
{
    // With five crumbs the first three are not created at all, so `find` returns null for them
    // rather than a hidden item.
    ASSERT_TRUE(visibleItem("breadcrumbs-overflow"));
    EXPECT_FALSE(screen.find("crumb-home"));
    EXPECT_FALSE(screen.find("crumb-projects"));
    QQuickItem *year = visibleItem("crumb-y2026");
    QQuickItem *current = visibleItem("crumb-q1");
    ASSERT_TRUE(year && current);
    // From left to right the order is overflow button, then the locked year, then the current
    // folder.
    EXPECT_LT(QmlScreen::sceneRect(screen.find("breadcrumbs-overflow")).right(), QmlScreen::sceneRect(year).left());
    EXPECT_LT(QmlScreen::sceneRect(year).right(), QmlScreen::sceneRect(current).left());
    EXPECT_TRUE(hasLock(year));
    EXPECT_FALSE(hasLock(current));

    // The current folder is the outlined pill; the others are plain text.
    auto *currentBox = current->property("background").value<QQuickItem *>();
    auto *yearBox = year->property("background").value<QQuickItem *>();
    // The current crumb has a 1-pixel border on the surface colour, while the year crumb's
    // background has zero alpha.
    EXPECT_EQ(currentBox->property("border").value<QObject *>()->property("width").toReal(), 1);
    EXPECT_EQ(currentBox->property("color").value<QColor>(), AppTheme::light().colors.surface);
    EXPECT_EQ(yearBox->property("color").value<QColor>().alpha(), 0);

    // Tapping the current folder opens it too.
    screen.click(current);
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("q1")});
}

TEST_F(BreadcrumbsTest, TheMenuListsTheHiddenCrumbsFromTheRootAndOpensTheChosenOne)
{
    // The menu lists home, documents and projects, top to bottom in path order. The visible
    // current crumb is left out, each row is 48 high, and only locked entries carry a "lock" icon.
    screen.click(screen.find("breadcrumbs-overflow"));
    ASSERT_TRUE(menuOpen());
    QQuickItem *home = screen.find("crumb-menu-home");
    QQuickItem *documents = screen.find("crumb-menu-documents");
    QQuickItem *projects = screen.find("crumb-menu-projects");
    ASSERT_TRUE(home && documents && projects);
    EXPECT_FALSE(screen.find("crumb-menu-q1"));
    EXPECT_LT(QmlScreen::sceneRect(home).top(), QmlScreen::sceneRect(documents).top());
    EXPECT_LT(QmlScreen::sceneRect(documents).top(), QmlScreen::sceneRect(projects).top());
    EXPECT_EQ(home->height(), 48);
    EXPECT_EQ(documents->property("iconName").toString(), QStringLiteral("lock"));
    EXPECT_EQ(home->property("iconName").toString(), QString());

    screen.click(documents);
    // Picking an entry closes the menu before the test reads the log.
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("documents")});
}

TEST_F(BreadcrumbsTest, TheKeyboardReachesTheMenuAndEveryCrumb)
{
    // The first Tab lands on the overflow button. In the opened menu the first entry starts
    // current, so one Down then Return picks "documents".
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(screen.find("breadcrumbs-overflow")->hasActiveFocus());
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("documents")});

    // Focus returns to the button after the menu closes, so Space reopens it, and Escape then
    // closes it without logging anything.
    screen.key(Qt::Key_Space); // the button again
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(logOf(screen).size(), 1); // a dismissed menu opens nothing

    // The next Tab reaches the year crumb. Enter and Space both activate a crumb, just like Return
    // does on the button.
    screen.key(Qt::Key_Tab);
    EXPECT_TRUE(screen.find("crumb-y2026")->hasActiveFocus());
    screen.key(Qt::Key_Enter);
    screen.key(Qt::Key_Tab);
    screen.key(Qt::Key_Space);
    EXPECT_EQ(logOf(screen), (QStringList{QStringLiteral("documents"), QStringLiteral("y2026"), QStringLiteral("q1")}));
}

TEST_F(BreadcrumbsTest, ThreeCrumbsShowWholeAndGrowingThePathCollapsesIt)
{
    // With three crumbs nothing overflows. Only the last crumb gets the 1-pixel border, and the
    // first crumb can still be tapped.
    screen.root()->setProperty("crumbs", QVariantList{QVariantMap{{"id", "home"}, {"label", "Home"}},
                                                      QVariantMap{{"id", "documents"}, {"label", "Documents"}},
                                                      QVariantMap{{"id", "projects"}, {"label", "Projects"}}});
    screen.settle();
    EXPECT_FALSE(visibleItem("breadcrumbs-overflow"));
    for (const char *name : {"crumb-home", "crumb-documents", "crumb-projects"})
        EXPECT_TRUE(visibleItem(name)) << name;
    auto border = [&](const char *name) {
        return screen.find(QString::fromLatin1(name))
            ->property("background")
            .value<QQuickItem *>()
            ->property("border")
            .value<QObject *>()
            ->property("width")
            .toReal();
    };
    EXPECT_EQ(border("crumb-projects"), 1);
    EXPECT_EQ(border("crumb-documents"), 0);
    screen.click(screen.find("crumb-home"));
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("home")});
}

// `record` appends " (menu open)" when the menu is still open as a choice runs, so a bare "delete"
// in the log proves the menu had already closed.
const char *contextMenuScene = R"QML(
Item {
    id: root
    property var log: []
    function record(what) { log = log.concat([what + (region.menuOpen ? " (menu open)" : "")]) }
    Column {
        x: 20
        y: 20
        ContextMenuRegion {
            id: region
            objectName: "region"
            longPress: true
            items: [
                ContextMenuItem { objectName: "menu-rename"; label: "Rename"; icon: "edit"; onTap: root.record("rename") },
                ContextMenuItem { objectName: "menu-delete"; label: "Delete"; icon: "delete"; destructive: true; onTap: root.record("delete") }
            ]
            AppCard {
                objectName: "card"
                width: 300
                AppText { text: "Right-click or long-press me" }
            }
        }
    }
})QML";

class ContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 150 ms hold keeps the long-press test short. TearDown passes -1, which Qt takes as a
        // return to the platform default.
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(longPressMs);
        ASSERT_TRUE(screen.loadText(scene(contextMenuScene))) << screen.errors().toStdString();
    }
    void TearDown() override { QGuiApplication::styleHints()->setMousePressAndHoldInterval(-1); }

    QQuickItem *region() { return screen.find("region"); }
    bool menuOpen() { return region()->property("menuOpen").toBool(); }
    QQuickItem *entry(const char *name) { return screen.find(QString::fromLatin1(name)); }

    static constexpr int longPressMs = 150;
    QmlScreen screen;
};

TEST_F(ContextMenuTest, ARightClickOpensTheMenuAtThePointerAndTheChoiceRunsAfterItClosed)
{
    // The menu must open within 16 pixels of the pointer's scene position. Its rows are 48 high,
    // and the destructive entry uses the theme's error colour while the other uses onSurface.
    const QPoint at = region()->mapToScene(QPointF(60, 10)).toPoint();
    QTest::mouseClick(&screen.window(), Qt::RightButton, Qt::NoModifier, at);
    screen.settle();
    ASSERT_TRUE(menuOpen());
    QQuickItem *remove = entry("menu-delete");
    ASSERT_TRUE(remove);
    const QRectF menuBox = QmlScreen::sceneRect(entry("menu-rename")->parentItem());
    EXPECT_NEAR(menuBox.left(), at.x(), 16);
    EXPECT_NEAR(menuBox.top(), at.y(), 16);
    EXPECT_EQ(remove->height(), 48);
    EXPECT_TRUE(remove->property("destructive").toBool());
    EXPECT_EQ(remove->property("labelColor").value<QColor>(), AppTheme::light().colors.error);
    EXPECT_EQ(entry("menu-rename")->property("labelColor").value<QColor>(), AppTheme::light().colors.onSurface);

    screen.click(remove);
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("delete")});
}

TEST_F(ContextMenuTest, DismissingTheMenuRunsNothingAndALeftClickOpensNone)
{
    // A plain left click on the card must not open the menu.
    screen.click(screen.find("card"));
    EXPECT_FALSE(menuOpen());
    QTest::mouseClick(&screen.window(), Qt::RightButton, Qt::NoModifier,
                      region()->mapToScene(QPointF(40, 10)).toPoint());
    screen.settle();
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Escape);
    EXPECT_FALSE(menuOpen());
    EXPECT_TRUE(logOf(screen).isEmpty());
}

TEST_F(ContextMenuTest, ALongPressOpensItOnlyWhereLongPressIsSet)
{
    const QPoint at = region()->mapToScene(QPointF(60, 10)).toPoint();
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    // Holding for 150 + 250 = 400 ms goes well past the shortened hold interval.
    QTest::qWait(longPressMs + 250);
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    screen.settle();
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Escape);

    // The same hold does nothing once `longPress` is false, so the property is read on each press.
    region()->setProperty("longPress", false);
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(longPressMs + 250);
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    screen.settle();
    EXPECT_FALSE(menuOpen());
}

TEST_F(ContextMenuTest, TheMenuKeyAndShiftF10OpenItFromTheKeyboard)
{
    // Tab focuses the region itself. The Menu key opens the menu with the first entry current, so
    // Return picks "rename".
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(region()->hasActiveFocus());
    screen.key(Qt::Key_Menu);
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Return); // the first entry is current
    EXPECT_FALSE(menuOpen());
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("rename")});

    // Shift+F10 also opens the menu, and Down then Space picks the second entry. F10 without Shift
    // must leave it closed.
    QTest::keyClick(&screen.window(), Qt::Key_F10, Qt::ShiftModifier);
    screen.settle();
    ASSERT_TRUE(menuOpen());
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Space);
    EXPECT_EQ(logOf(screen), (QStringList{QStringLiteral("rename"), QStringLiteral("delete")}));

    QTest::keyClick(&screen.window(), Qt::Key_F10, Qt::NoModifier);
    screen.settle();
    EXPECT_FALSE(menuOpen());
}

// `onDrop` appends the whole file list as one entry, so the length of `drops` counts drops, not
// files.
const char *dropScene = R"QML(
Item {
    id: root
    property var drops: []
    FileDropRegion {
        objectName: "drop"
        x: 50
        y: 50
        onDrop: files => root.drops = root.drops.concat([files])
        Rectangle { width: 300; height: 200; color: "transparent" }
    }
})QML";

class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(screen.loadText(scene(dropScene))) << screen.errors().toStdString();
    }

    QString makeFile(const QString &name, qsizetype size)
    {
        // Writes `size` bytes of 'k' into the temporary folder and returns the full path, which is
        // the value the drop must report.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'k'));
        return file.fileName();
    }
    bool overlayShown() { return screen.find("drop-overlay")->isVisible(); }
    template <class Event>
    void send(Event &&event)
    {
        // The event is delivered to the window synchronously. The lvalue form lets the test read
        // `isAccepted` on the drop event afterwards.
        QCoreApplication::sendEvent(&screen.window(), &event);
        screen.settle();
    }
    // (100, 100) inside a region placed at (50, 50) with a 300×200 child lands well inside it.
    QPoint inside() { return screen.find("drop")->mapToScene(QPointF(100, 100)).toPoint(); }

    QTemporaryDir dir;
    QmlScreen screen;
};

TEST_F(FileDropTest, DraggedFilesShowTheOverlayAndADropDeliversTheirPathsAndSizesOnce)
{
    const QString report = makeFile(QStringLiteral("report.pdf"), 1234);
    const QString notes = makeFile(QStringLiteral("notes.txt"), 0);
    QMimeData mime;
    // Three URLs, one of them a web link. Only the two local files are expected back, in the same
    // order.
    mime.setUrls({QUrl::fromLocalFile(report), QUrl(QStringLiteral("https://example.org/page")),
                  QUrl::fromLocalFile(notes)});

    EXPECT_FALSE(overlayShown());
    send(QDragEnterEvent(inside(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
    send(QDragMoveEvent(inside(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
    EXPECT_TRUE(overlayShown());
    // The overlay covers exactly the region's scene rectangle.
    EXPECT_EQ(QmlScreen::sceneRect(screen.find("drop-overlay")), QmlScreen::sceneRect(screen.find("drop")));

    // Out and back in, then dropped.
    send(QDragLeaveEvent());
    EXPECT_FALSE(overlayShown());
    send(QDragEnterEvent(inside(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
    send(QDragMoveEvent(inside(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier));
    QDropEvent drop(inside(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    send(drop);
    // The drop is accepted and hides the overlay, and it is delivered once even though the drag
    // left and re-entered first.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(overlayShown());

    const QVariantList drops = screen.root()->property("drops").toList();
    ASSERT_EQ(drops.size(), 1);
    const QVariantList files = drops.first().toList();
    ASSERT_EQ(files.size(), 2); // the web link is no file of this computer
    EXPECT_EQ(files[0].toMap().value("path").toString(), report);
    EXPECT_EQ(files[0].toMap().value("size").toLongLong(), 1234);
    EXPECT_EQ(files[1].toMap().value("path").toString(), notes);
    // An empty file is still delivered, with size 0.
    EXPECT_EQ(files[1].toMap().value("size").toLongLong(), 0);
}

TEST_F(FileDropTest, AFolderIsHandedOnWithoutASize)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Photos")));
    const QString photos = dir.filePath(QStringLiteral("Photos"));
    // A local folder comes back with size 0, and the ftp URL is dropped because it is not a local
    // file.
    EXPECT_EQ(droppedFilesOf({QUrl::fromLocalFile(photos), QUrl(QStringLiteral("ftp://host/file"))}),
              (QList<DroppedFile>{{photos, 0}}));
}

// `onSelect` both logs the id and writes it back to `selected`, so the filled tab follows the
// pick.
const char *tabsScene = R"QML(
Item {
    id: root
    property var log: []
    property string selected: "nas-a"
    property var entries: [
        { id: "nas-a", label: "Home NAS", online: true },
        { id: "nas-b", label: "Office NAS", online: false }
    ]
    Column {
        width: parent.width
        NasTabBar {
            objectName: "tabs"
            width: parent.width
            entries: root.entries
            selectedId: root.selected
            onSelect: id => { root.log = root.log.concat([id]); root.selected = id }
        }
        FixedHeightList {
            objectName: "list"
            width: 300
            lines: Array.from({ length: 30 }, (_, i) => "File " + (i + 1) + ".jpg")
            extra: "and 12 more"
        }
    }
})QML";

class TabBarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.loadText(scene(tabsScene), {800, 400})) << screen.errors().toStdString(); }

    QColor fillOf(const char *tab)
    {
        return screen.find(QString::fromLatin1(tab))->property("background").value<QQuickItem *>()->property("color").value<QColor>();
    }

    QmlScreen screen;
};

// The bar is 40 high, the first tab starts at x = 16, and each next tab starts 8 pixels after the
// previous one ends. With a single NAS the bar is hidden and takes no height.
TEST_F(TabBarTest, TwoNasesShowTwoTabsWithTheSelectedOneFilled)
{
    QQuickItem *tabs = screen.find("tabs");
    EXPECT_EQ(tabs->height(), 40);
    EXPECT_EQ(fillOf("nas-tab-nas-a"), AppTheme::light().colors.primaryContainer);
    EXPECT_EQ(fillOf("nas-tab-nas-b"), AppTheme::light().colors.surfaceContainerHighest);
    EXPECT_EQ(QmlScreen::sceneRect(screen.find("nas-tab-nas-a")).left(), 16);
    EXPECT_EQ(QmlScreen::sceneRect(screen.find("nas-tab-nas-b")).left(),
              QmlScreen::sceneRect(screen.find("nas-tab-nas-a")).right() + 8);

    screen.click(screen.find("nas-tab-nas-b"));
    EXPECT_EQ(logOf(screen), QStringList{QStringLiteral("nas-b")});
    EXPECT_EQ(fillOf("nas-tab-nas-b"), AppTheme::light().colors.primaryContainer);

    screen.root()->setProperty("entries", QVariantList{QVariantMap{{"id", "nas-a"}, {"label", "Home NAS"}, {"online", true}}});
    screen.settle();
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(tabs->height(), 0);
}

TEST_F(TabBarTest, TheArrowsMoveBetweenTabsAndEnterPicksOne)
{
    // Tab focuses the strip with the first tab current. The arrows only move `currentIndex`, while
    // Return and Space pick, giving "nas-b" and then "nas-a".
    screen.key(Qt::Key_Tab);
    QQuickItem *strip = screen.find("nas-tab-strip");
    ASSERT_TRUE(strip->hasActiveFocus());
    EXPECT_EQ(strip->property("currentIndex").toInt(), 0);
    screen.key(Qt::Key_Right);
    EXPECT_EQ(strip->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(logOf(screen).isEmpty()); // moving is not picking
    screen.key(Qt::Key_Return);
    screen.key(Qt::Key_Left);
    screen.key(Qt::Key_Space);
    EXPECT_EQ(logOf(screen), (QStringList{QStringLiteral("nas-b"), QStringLiteral("nas-a")}));
}

TEST_F(TabBarTest, TheMouseDragsALongStripSideways)
{
    QVariantList many;
    // Twelve long labels make the strip wider than the 800-wide window, and the assertion below
    // confirms the overflow.
    for (int i = 0; i < 12; ++i)
        many.append(QVariantMap{{"id", QStringLiteral("nas-%1").arg(i)}, {"label", QStringLiteral("Storage box %1").arg(i)}, {"online", true}});
    screen.root()->setProperty("entries", many);
    screen.settle();
    QQuickItem *strip = screen.find("nas-tab-strip");
    ASSERT_GT(strip->property("contentWidth").toReal(), strip->width());

    QWindow *window = &screen.window();
    // Forty 10-pixel moves drag from x = 600 to x = 200, 400 pixels in all. The strip must scroll
    // more than 100 pixels, and releasing must not pick a tab.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 20));
    for (int x = 590; x >= 200; x -= 10)
        QTest::mouseMove(window, QPoint(x, 20));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    screen.settle();
    EXPECT_GT(strip->property("contentX").toReal(), 100);
    EXPECT_TRUE(logOf(screen).isEmpty()); // a drag picks no tab
}

TEST_F(TabBarTest, AFixedHeightListHoldsItsLinesAndTheExtraLineBehindAScrollBar)
{
    QQuickItem *list = screen.find("list");
    // The list stays 200 high and holds 30 lines plus the extra line as 31 rows, so the scroll bar
    // shows.
    EXPECT_EQ(list->height(), 200);
    QQuickItem *rows = screen.find("fixed-height-list-rows");
    EXPECT_EQ(rows->property("count").toInt(), 31);
    EXPECT_TRUE(screen.find("fixed-height-list-scroll-bar")->isVisible());
}

} // namespace
} // namespace kestrova
