/*
 * Checks the theme gallery dev route with in-memory storage, a virtual clock and a light platform
 * brightness, opened at a size each test can choose. The tests cover the Lato button labels and
 * the capped badges, the widened hit area of the text button, and a mode control that is separate
 * from ThemeContext. They also cover modal presentation by window width, the motion demo, and
 * theme toggling with its saved mode. Others cover keyboard scrolling and the scroll bar, Tab
 * focus that scrolls each control into view, alignment, and file-control placeholders that create
 * no NAS client. The last checks that every design-system sample is present.
 */
#include "core/api/active_nas_dio.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/components/auth_image_cache.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_context.h"
#include "core/theme/theme_mode_persistence.h"
#include "features/dev/dev_routes.h"
#include "support/memory_secure_storage.h"
#include "support/qml_screen.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QSignalSpy>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::MemorySecureStorage;
using testing::QmlScreen;
using testing::VirtualClock;

class ThemeGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.container.override(secureStorageProvider,
                                  [](Container &) { return std::make_unique<MemorySecureStorage>(); });
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        screen.container.override(platformBrightnessProvider,
                                  [](Container &) { return std::make_unique<PlatformBrightness>(false); });
    }

    // Kept apart from SetUp so that a test can choose the window size; a load failure is recorded
    // with the QML errors and returned as false.
    bool open(QSize size = {1280, 800})
    {
        const bool ok = screen.loadUrl(devRouteScreen(QString::fromLatin1(themeGalleryRoute)), size);
        if (!ok)
            ADD_FAILURE() << screen.errors().toStdString();
        return ok;
    }

    // Scrolls the gallery so that the item is in view.
    void reveal(QQuickItem *item)
    {
        QQuickItem *list = screen.find("theme-gallery-list");
        auto *content = list->property("contentItem").value<QQuickItem *>();
        list->setProperty("contentY", std::max(0.0, item->mapToItem(content, QPointF(0, 0)).y() - 100));
        screen.settle();
    }

    // Gives nullptr when no "app-modal" object exists, which the modal test reads as closed.
    QObject *modal() { return screen.find<QObject>(QStringLiteral("app-modal")); }

    QmlScreen screen;
};

TEST_F(ThemeGalleryTest, ShowsTheControlsInCrispLatoWithBadges)
{
    ASSERT_TRUE(open());
    // A route that is not the gallery maps to an empty URL.
    EXPECT_EQ(devRouteScreen(QStringLiteral("/dev/other")), QUrl());
    EXPECT_TRUE(screen.find("gallery-textfield"));
    EXPECT_EQ(screen.find("gallery-badge-3")->property("label").toString(), QStringLiteral("3"));
    // A count of 128 is shown as "99+".
    EXPECT_EQ(screen.find("gallery-badge-128")->property("label").toString(), QStringLiteral("99+"));
    int labels = 0;
    // Exactly one Text inside the primary button reads "Primary", and its font must resolve to
    // Lato at weight 700.
    for (QQuickItem *text : screen.find("gallery-primary")->findChildren<QQuickItem *>()) {
        if (text->inherits("QQuickText") && text->property("text").toString() == QLatin1String("Primary")) {
            const QFontInfo info(text->property("font").value<QFont>());
            EXPECT_EQ(info.family(), QStringLiteral("Lato"));
            EXPECT_EQ(info.weight(), 700);
            ++labels;
        }
    }
    EXPECT_EQ(labels, 1);
}

TEST_F(ThemeGalleryTest, TheTextButtonTakesTapsJustOutsideItsBox)
{
    ASSERT_TRUE(open());
    QQuickItem *button = screen.find("gallery-text-button");
    ASSERT_EQ(button->height(), 40); // grows by 2 above and below to 44
    QSignalSpy clicked(button, SIGNAL(clicked()));
    // A tap 1.5 px above the top edge falls inside the extra margin and counts; a tap 3 px above
    // falls outside and does not.
    screen.click(button, QPointF(button->width() / 2, -1.5));
    EXPECT_EQ(clicked.count(), 1);
    screen.click(button, QPointF(button->width() / 2, -3));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ThemeGalleryTest, TheModeControlMovesOnlyItsOwnSelection)
{
    ASSERT_TRUE(open());
    ThemeContext &theme = screen.container.read(themeContextProvider);
    // Picking dark in the gallery's segmented control moves only that control; ThemeContext stays
    // on "system" and light.
    screen.click(screen.find("segment-dark"));
    EXPECT_TRUE(screen.find("segment-dark")->property("isSelected").toBool());
    EXPECT_FALSE(screen.find("segment-system")->property("isSelected").toBool());
    EXPECT_EQ(theme.mode(), QStringLiteral("system"));
    EXPECT_FALSE(theme.dark());
}

TEST_F(ThemeGalleryTest, OpenModalIsADialogWhenWideAndASheetWhenNarrow)
{
    // Each pair is a window size and the presentation expected there: 800 wide gives a dialog, 400
    // wide gives a sheet.
    for (const auto &[size, presentation] :
         std::vector<std::pair<QSize, const char *>>{{{800, 600}, "dialog"}, {{400, 800}, "sheet"}}) {
        QmlScreen &s = screen;
        // The first round opens the gallery, and the later round resizes the screen already
        // loaded.
        if (s.root())
            s.resize(size);
        else
            ASSERT_TRUE(open(size));
        QQuickItem *button = s.find("gallery-open-modal");
        reveal(button);
        s.click(button);
        ASSERT_TRUE(modal()) << presentation;
        EXPECT_EQ(modal()->property("presentation").toString(), QLatin1String(presentation));
        EXPECT_EQ(modal()->property("title").toString(), QStringLiteral("Example modal"));
        QQuickItem *close = nullptr;
        // The Close button is found by its text among all items, keeping the last match that is an
        // abstract button.
        for (QQuickItem *item : s.findAll(QString())) {
            if (item->property("text").toString() == QLatin1String("Close") && item->inherits("QQuickAbstractButton"))
                close = item;
        }
        ASSERT_TRUE(close);
        s.click(close);
        EXPECT_FALSE(modal()) << presentation;
    }
}

TEST_F(ThemeGalleryTest, TheMotionDemoExpandsToTheFullWidth)
{
    ASSERT_TRUE(open());
    QQuickItem *button = screen.find("gallery-motion-button");
    QQuickItem *box = screen.find("gallery-motion-box");
    reveal(button);
    EXPECT_EQ(box->size(), QSizeF(96, 48));
    screen.click(button);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Collapse"));
    // Expanded, the box is the 1280 px window width minus 48, i.e. 1232 by 96.
    EXPECT_EQ(box->size(), QSizeF(1280 - 48, 96));
    screen.click(button);
    EXPECT_EQ(box->size(), QSizeF(96, 48));
}

TEST_F(ThemeGalleryTest, TogglingTheThemeRepaintsTheGalleryAndPersistsTheMode)
{
    ASSERT_TRUE(open());
    // Reading the persistence provider creates it, so it exists when the toggles below run and the
    // mode can be written to storage.
    screen.container.read(themeModePersistenceProvider);
    auto &storage = static_cast<MemorySecureStorage &>(screen.container.read(secureStorageProvider));
    auto &clock = static_cast<VirtualClock &>(screen.container.read(clockProvider));
    ThemeContext &theme = screen.container.read(themeContextProvider);
    QQuickItem *primaryButton = screen.find("gallery-primary");

    // toggleMode cycles system to light, dark and back to system; with the platform brightness set
    // to light, "system" ends up not dark.
    for (const auto &[mode, dark] : std::vector<std::pair<const char *, bool>>{
             {"light", false}, {"dark", true}, {"system", false}}) {
        QMetaObject::invokeMethod(&theme, "toggleMode");
        clock.advance(200ms);
        screen.settle();
        EXPECT_EQ(storage.values().value(QStringLiteral("theme_mode")), QLatin1String(mode));
        EXPECT_EQ(theme.dark(), dark) << mode;
        const AppTheme &expected = dark ? AppTheme::dark() : AppTheme::light();
        // The primary button's fill follows the primary colour of whichever theme is active.
        EXPECT_EQ(primaryButton->property("effectiveFill").value<QColor>(), expected.colors.primary) << mode;
    }
    // The gallery's own selection never moved.
    EXPECT_TRUE(screen.find("segment-system")->property("isSelected").toBool());
}

TEST_F(ThemeGalleryTest, ScrollsFromTheKeyboardAndShowsAScrollBar)
{
    ASSERT_TRUE(open());
    QQuickItem *list = screen.find("theme-gallery-list");
    ASSERT_TRUE(list->hasActiveFocus());
    auto y = [&] { return list->property("contentY").toReal(); };
    // A page is the view height minus 40 and an arrow key moves 40 px, so Down after PageDown
    // lands on page + 40.
    const qreal page = list->height() - 40;
    const qreal end = list->property("contentHeight").toReal() - list->height();
    // At least two pages of scroll are needed so that no step below hits a limit before it is
    // expected to.
    ASSERT_GT(end, 2 * page);
    QQuickItem *thumb = screen.find("scroll-bar-thumb");
    EXPECT_TRUE(thumb->isVisible());
    const qreal thumbTop = QmlScreen::sceneRect(thumb).top();

    struct Step {
        Qt::Key key;
        qreal contentY;
    };
    // The Down at the end and the Up at the top each stay put, because scrolling is clamped to 0
    // and to end.
    for (const Step &step : std::vector<Step>{{Qt::Key_PageDown, page},
                                              {Qt::Key_Down, page + 40},
                                              {Qt::Key_Up, page},
                                              {Qt::Key_End, end},
                                              {Qt::Key_Down, end},
                                              {Qt::Key_PageUp, end - page},
                                              {Qt::Key_Home, 0},
                                              {Qt::Key_Up, 0}}) {
        screen.key(step.key);
        EXPECT_NEAR(y(), step.contentY, 0.5) << step.key;
        // At the end of the content, the bottom of the thumb must lie within 3 px of the bottom of
        // the list.
        if (step.key == Qt::Key_End) {
            EXPECT_NEAR(QmlScreen::sceneRect(thumb).bottom(), QmlScreen::sceneRect(list).bottom(), 3);
        }
    }
    // After Home, the thumb is back where it started.
    EXPECT_NEAR(QmlScreen::sceneRect(thumb).top(), thumbTop, 0.5);
}

TEST_F(ThemeGalleryTest, TabReachesEveryControlAndBringsItIntoView)
{
    ASSERT_TRUE(open());
    QQuickItem *list = screen.find("theme-gallery-list");
    const QRectF view = QmlScreen::sceneRect(list);
    QStringList reached;
    qreal deepest = 0;
    // Presses Tab up to 80 times, stopping once the notification sample has been reached; every
    // focused item must lie fully inside the visible list.
    for (int i = 0; i < 80 && !reached.contains(QStringLiteral("gallery-notification")); ++i) {
        screen.key(Qt::Key_Tab);
        QQuickItem *focused = screen.window().activeFocusItem();
        ASSERT_TRUE(focused);
        const QRectF box = QmlScreen::sceneRect(focused);
        EXPECT_TRUE(view.contains(box)) << focused->metaObject()->className() << " at " << box.y();
        // Credits the focus to the nearest ancestor whose name starts with "gallery-".
        for (QQuickItem *item = focused; item; item = item->parentItem()) {
            if (item->objectName().startsWith(QLatin1String("gallery-"))) {
                reached.append(item->objectName());
                break;
            }
        }
        deepest = std::max(deepest, list->property("contentY").toReal());
    }
    for (const char *name : {"gallery-primary", "gallery-textfield", "gallery-mode-segmented", "gallery-search",
                             "gallery-open-modal", "gallery-motion-button", "gallery-otp", "gallery-avatar-menu",
                             "gallery-notification"})
        EXPECT_TRUE(reached.contains(QLatin1String(name))) << name;
    EXPECT_GT(deepest, list->height()); // the page scrolled to reach the lower controls

    // Shift+Tab goes back up and brings the earlier controls back into view.
    for (int i = 0; i < 80 && screen.window().activeFocusItem() != screen.find("gallery-primary"); ++i)
        screen.key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab must reach the first control again, and that control must be scrolled back into
    // view.
    EXPECT_EQ(screen.window().activeFocusItem(), screen.find("gallery-primary"));
    EXPECT_TRUE(view.contains(QmlScreen::sceneRect(screen.find("gallery-primary"))));
}

TEST_F(ThemeGalleryTest, BadgesAndTheChipShareOneCentreLine)
{
    ASSERT_TRUE(open());
    // Both badges must have their vertical centre within 0.5 px of the danger chip's centre.
    const qreal chip = QmlScreen::sceneRect(screen.find("gallery-chip-danger")).center().y();
    for (const char *badge : {"gallery-badge-3", "gallery-badge-128"})
        EXPECT_NEAR(QmlScreen::sceneRect(screen.find(badge)).center().y(), chip, 0.5) << badge;
}

TEST_F(ThemeGalleryTest, TheFileControlsShowTheirFallbacksWithoutAskingANas)
{
    ASSERT_TRUE(open());
    QQuickItem *section = screen.find("gallery-file-controls");
    ASSERT_TRUE(section);
    reveal(screen.find("gallery-grid-tile"));
    int placeholders = 0;
    // Every placeholder on screen must be active, and exactly two of them lie inside the
    // file-controls section.
    for (QQuickItem *fallback : screen.findAll(QStringLiteral("auth-image-placeholder"))) {
        EXPECT_TRUE(fallback->property("active").toBool());
        placeholders += section->isAncestorOf(fallback) ? 1 : 0;
    }
    EXPECT_EQ(placeholders, 2);
    // No NAS client and no picture store were made: nothing went out.
    EXPECT_FALSE(screen.container.contains(dioProvider));
    EXPECT_FALSE(screen.container.contains(authImageCacheProvider));

    // A tap selects a tile, and so does Space on the next one, reached with Tab.
    QQuickItem *photos = screen.find("gallery-grid-tile");
    QQuickItem *lake = screen.find("gallery-grid-lake");
    QQuickItem *sealed = screen.find("gallery-grid-sealed");
    // The photos tile starts out selected, and selecting another tile clears it.
    EXPECT_TRUE(photos->property("selected").toBool());
    screen.click(lake);
    EXPECT_TRUE(lake->property("selected").toBool());
    EXPECT_FALSE(photos->property("selected").toBool());
    // From the lake tile, Tab moves focus to the sealed tile, and Space then selects it.
    screen.key(Qt::Key_Tab);
    ASSERT_EQ(screen.window().activeFocusItem(), sealed);
    screen.key(Qt::Key_Space);
    EXPECT_TRUE(sealed->property("selected").toBool());
    EXPECT_FALSE(lake->property("selected").toBool());
}

TEST_F(ThemeGalleryTest, EveryControlOfTheDesignSystemHasItsSectionWithSampleData)
{
    ASSERT_TRUE(open());
    for (const char *name :
         {"gallery-stat-tile", "gallery-usage-donut", "gallery-sparkline", "gallery-album-row", "gallery-space-summary",
          "gallery-review-row", "gallery-backup-row", "gallery-destination-notice", "gallery-media-tile",
          "gallery-media-tile-favourite", "gallery-collection-row", "gallery-media-section-bar",
          "gallery-media-date-header", "gallery-media-pager", "gallery-studio-mark", "gallery-now-playing",
          "gallery-pdf-failed", "gallery-line-chart", "gallery-bar-chart", "gallery-bar-chart-compact",
          "gallery-stat-strip"})
        EXPECT_TRUE(screen.find(name)) << name;

    QQuickItem *donut = screen.find("gallery-usage-donut");
    EXPECT_EQ(donut->width(), 120);
    // The donut is filled with the light theme's error colour.
    EXPECT_EQ(donut->property("effectiveFill").value<QColor>(), AppTheme::light().colors.error);
    // The sparkline fills the rest of the donut's row.
    const QRectF spark = QmlScreen::sceneRect(screen.find("gallery-sparkline"));
    // The sparkline starts 16 px to the right of the donut.
    EXPECT_EQ(spark.left(), QmlScreen::sceneRect(donut).right() + 16);
    EXPECT_EQ(spark.height(), 32);

    // The phone-backup rows show sample data, marked as such.
    reveal(screen.find("gallery-backup-row"));
    for (const char *row : {"gallery-album-row", "gallery-review-row", "gallery-backup-row", "gallery-space-summary"})
        EXPECT_TRUE(screen.find(row)->property("mock").toBool()) << row;

    // The section bar offers the media library's four sections, in order.
    QStringList keys;
    // A missing section is recorded by its own name in place of "found", so a failure shows which
    // section is missing.
    for (const char *section : {"photos", "collections", "videos", "audio"})
        keys.append(screen.find(QStringLiteral("media-section-%1").arg(QLatin1String(section))) ? "found" : section);
    EXPECT_EQ(keys, QStringList(4, QStringLiteral("found")));
    reveal(screen.find("gallery-media-section-bar"));
    screen.click(screen.find("media-section-videos"));
    // Videos is third in the order photos, collections, videos, audio, so its index is 2.
    EXPECT_EQ(screen.find("gallery-media-section-bar")->property("selected").toInt(), 2);
}

} // namespace
} // namespace kestrova
