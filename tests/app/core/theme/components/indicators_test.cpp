/*
 * Drives the app's indicator components through small QML scenes loaded into a QmlScreen, then
 * checks their labels, sizes, colours and layout against the theme's values. Each test builds its
 * own screen, finds items by objectName, changes properties and calls settle before it reads
 * anything back. Two tests replace a container provider before loading the scene, because the
 * components take what they read at creation. One puts a VirtualClock in place of the clock
 * provider, so the skeleton sweep moves only when the test advances it. The other sets the initial
 * theme mode to dark, so the expected colours come from AppTheme::dark().
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_lerp.h"
#include "core/theme/theme_mode.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::QmlScreen;
using testing::scene;
using testing::VirtualClock;

// The counts cover zero, a negative value, one digit, the 99 boundary and values above it. A count
// below 1 is expected to hide the badge and collapse it to zero size. Any other count keeps the
// badge at least 16 wide and no narrower than it is tall.
TEST(IndicatorsTest, BadgeShowsUpTo99ThenNinetyNinePlus)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(Item { AppBadge { objectName: "badge" } })")));
    QQuickItem *badge = screen.find("badge");
    for (const auto &[count, label] : std::vector<std::pair<int, const char *>>{
             {0, ""}, {-4, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {128, "99+"}}) {
        badge->setProperty("count", count);
        screen.settle();
        EXPECT_EQ(badge->property("label").toString(), QLatin1String(label)) << count;
        if (count < 1) {
            EXPECT_FALSE(badge->isVisible()) << count;
            EXPECT_EQ(badge->size(), QSizeF(0, 0)) << count;
        } else {
            EXPECT_GE(badge->width(), 16) << count;
            EXPECT_GE(badge->width(), badge->height()) << count;
        }
    }
}

TEST(IndicatorsTest, ProgressBarClampsItsFractionAndPicksItsFill)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    AppProgressBar { objectName: "neutral"; width: 200 }
    AppProgressBar { objectName: "warning"; width: 200; tone: "warning"; value: 0.7 }
    AppProgressBar { objectName: "custom"; width: 200; tone: "warning"; color: "#336699"; value: 0.5 }
})")));
    QQuickItem *bar = screen.find("neutral");
    auto fillWidth = [&](QQuickItem *b) { return b->findChild<QQuickItem *>(QStringLiteral("progress-fill"))->width(); };
    // Values above 1 and below 0 are clamped to the 200-wide track. So 1.4 fills all 200 pixels,
    // -0.2 fills none, and 0.35 gives 0.35 × 200 = 70.
    for (const auto &[value, width] : std::vector<std::pair<double, double>>{{1.4, 200}, {-0.2, 0}, {0.35, 70}}) {
        bar->setProperty("value", value);
        screen.settle();
        EXPECT_DOUBLE_EQ(fillWidth(bar), width) << value;
    }
    EXPECT_EQ(bar->height(), 8);
    // These checks set out the precedence of the fill colour. With no tone the bar uses the
    // theme's primary colour. A tone picks the matching status colour. An explicit color wins even
    // when a tone is also set, as in the custom bar.
    EXPECT_EQ(bar->property("fillColor").value<QColor>(), AppTheme::light().colors.primary);
    EXPECT_EQ(screen.find("warning")->property("fillColor").value<QColor>(), StatusColors::light().warning);
    EXPECT_EQ(screen.find("custom")->property("fillColor").value<QColor>(), QColor(QStringLiteral("#336699")));
}

TEST(IndicatorsTest, SkeletonShapesAndTheirSweepOnTheApplicationClock)
{
    QmlScreen screen;
    // The override has to come before loadText, so that the skeletons are created against the
    // VirtualClock and not the real clock.
    screen.container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    Skeleton { objectName: "line"; shape: "line"; lineWidth: 180 }
    Skeleton { objectName: "grid"; shape: "grid"; count: 6; width: 300 }
    Skeleton { objectName: "row"; shape: "row"; count: 4; width: 1000 }
})"),
                                {1000, 1200}));
    // All three skeletons give their bars the same object name. Bars are therefore told apart by
    // which named skeleton they sit under.
    auto barsOf = [&](const char *name) {
        QList<QQuickItem *> found;
        for (QQuickItem *bar : screen.findAll(QStringLiteral("skeleton-bar"))) {
            if (screen.find(name)->isAncestorOf(bar))
                found.append(bar);
        }
        return found;
    };

    const auto grid = barsOf("grid");
    ASSERT_EQ(grid.size(), 6);
    QSet<qreal> rows;
    for (QQuickItem *cell : grid) {
        EXPECT_EQ(cell->width(), 146); // (300 - 8) / 2, square
        EXPECT_EQ(cell->height(), 146);
        // Each cell's scene y is collected. Six cells in two columns should give three distinct
        // rows. The height check, 3 × 146 + 2 × 8 = 454, allows exactly one 8-pixel gap between
        // each pair of rows.
        rows.insert(QmlScreen::sceneRect(cell).y());
    }
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(screen.find("grid")->height(), 3 * 146 + 2 * 8);

    const auto row = barsOf("row");
    ASSERT_EQ(row.size(), 4);
    for (QQuickItem *square : row)
        EXPECT_EQ(square->size(), QSizeF(120, 120));

    const auto line = barsOf("line");
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line.front()->size(), QSizeF(180, 16));

    // The highlight starts one bar width to the left and crosses the bar every 960 ms.
    auto &clock = static_cast<VirtualClock &>(screen.container.read(clockProvider));
    QQuickItem *bar = line.front();
    EXPECT_DOUBLE_EQ(bar->property("shift").toReal(), -180);
    // Each 240 ms step is a quarter of the 960 ms cycle and adds 90, a quarter of the 360 pixels
    // travelled from -180 to +180. The fourth step lands on the end of the cycle, so the shift
    // reads -180 again rather than +180.
    for (const auto &[step, shift] : std::vector<std::pair<std::chrono::milliseconds, double>>{
             {240ms, -90}, {240ms, 0}, {240ms, 90}, {240ms, -180}}) {
        clock.advance(step);
        EXPECT_NEAR(bar->property("shift").toReal(), shift, 0.001);
    }
}

TEST(IndicatorsTest, SkeletonBarDrawsItsMovedGradientOnTheSceneGraph)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Rectangle {
    color: "white"
    SkeletonBar { objectName: "bar"; width: 200; height: 20; trackColor: "#000000"; highlightColor: "#ff0000" }
})")));
    QQuickItem *bar = screen.find("bar");
    // The bar must not be a painted item, so its gradient has to come from the scene graph.
    EXPECT_FALSE(bar->inherits("QQuickPaintedItem"));
    // The track is black and the highlight red, so the red channel alone tells how much highlight
    // covers a pixel. Row 10 is the middle of the 20-high bar, and every call grabs the window
    // afresh.
    auto redAt = [&](int x) { return qRed(screen.window().grabWindow().pixel(x, 10)); };
    // Half way through the sweep the highlight is in the middle of the bar.
    bar->setProperty("progress", 0.5);
    screen.settle();
    EXPECT_GT(redAt(100), 240);
    // Pixels 10 and 190 lie beyond the highlight's outer stops at progress 0.5, so they must show
    // pure track.
    EXPECT_LT(redAt(10), 10);
    EXPECT_LT(redAt(190), 10);
    EXPECT_NEAR(redAt(60), 255 * 0.5, 12); // half way from the track stop at 20 to the highlight
    // A quarter of the way it sits on the left edge, and the right half is track.
    bar->setProperty("progress", 0.25);
    screen.settle();
    EXPECT_GT(redAt(1), 240);
    EXPECT_LT(redAt(150), 10);
    // At the start it lies a whole bar to the left: all track.
    bar->setProperty("progress", 0.0);
    screen.settle();
    EXPECT_LT(redAt(1), 10);
}

TEST(IndicatorsTest, ChipsBannersAndDotsTakeTheirTones)
{
    QmlScreen screen;
    // Dark mode is set before the scene loads, so every expected colour below is taken from the
    // dark theme.
    screen.container.overrideWithValue(initialThemeModeProvider, ThemeMode::dark);
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    StatusBanner { objectName: "banner"; width: 400; icon: "check_circle"; message: "Done"; tone: "danger"; iconTone: "success" }
    StatusChip { objectName: "chip"; label: "Idle"; tone: "neutral" }
    StatusDot { objectName: "hero-dot"; onHero: true }
    StatusDot { objectName: "dot" }
})")));
    const AppTheme &dark = AppTheme::dark();
    QQuickItem *banner = screen.find("banner");
    // The banner's fill and border follow its danger tone, while its icon follows the separate
    // iconTone and shows success.
    EXPECT_EQ(banner->property("color").value<QColor>(), dark.colors.errorContainer);
    EXPECT_EQ(banner->property("border").value<QObject *>()->property("color").value<QColor>(), dark.colors.error);
    EXPECT_EQ(screen.find("status-banner-icon")->property("color").value<QColor>(), dark.status->success);

    QQuickItem *chip = screen.find("chip");
    EXPECT_EQ(chip->property("border").value<QObject *>()->property("color").value<QColor>(), dark.colors.outline);
    EXPECT_EQ(chip->property("toneColors").toMap().value(QStringLiteral("foreground")).value<QColor>(),
              dark.status->neutral);

    // Both dots are expected to show fixed colours rather than theme entries. A dot with onHero
    // set gets a different colour from a plain dot.
    EXPECT_EQ(screen.find("hero-dot")->property("color").value<QColor>(), QColor(QStringLiteral("#FCA5A5")));
    EXPECT_EQ(screen.find("dot")->property("color").value<QColor>(), argb(0xFFF3837A));
}

TEST(IndicatorsTest, EmptyStateStacksMessageChipAndActionWithTheirGaps)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    EmptyState {
        anchors.fill: parent
        icon: "perm_media"; title: "No media yet"; message: "Nothing backed up"; comingSoon: true
        action: Component { PrimaryButton { text: "Back up" } }
    }
})")));
    // The gaps are measured in scene coordinates, so they hold however the parts are nested. They
    // are 4 from title to message, 16 from message to chip and 24 from chip to action. The chip
    // exists only because comingSoon is true.
    const QRectF title = QmlScreen::sceneRect(screen.find("empty-state-title"));
    const QRectF message = QmlScreen::sceneRect(screen.find("empty-state-message"));
    const QRectF chip = QmlScreen::sceneRect(screen.find("empty-state-coming-soon"));
    const QRectF action = QmlScreen::sceneRect(screen.find("empty-state-action"));
    EXPECT_DOUBLE_EQ(message.top() - title.bottom(), 4);
    EXPECT_DOUBLE_EQ(chip.top() - message.bottom(), 16);
    EXPECT_DOUBLE_EQ(action.top() - chip.bottom(), 24);
}

TEST(IndicatorsTest, ProgressDialogSwitchesFromSpinnerToBarAndIgnoresEscape)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    id: root
    property int cancels: 0
    AppProgressDialog {
        objectName: "dialog"; title: "Opening"; message: "Downloading so it can open on this computer"
        visible: true; onCancelled: root.cancels++
    }
})")));
    QObject *dialog = screen.find<QObject>(QStringLiteral("dialog"));
    // With no progress set, the dialog shows a spinner. Once progress is 0.3, the bar replaces it,
    // is tinted with the info colour and fills 0.3 of its width to within 0.01.
    EXPECT_TRUE(screen.find("progress-dialog-spinner")->isVisible());
    EXPECT_FALSE(screen.find("progress-dialog-bar")->isVisible());

    dialog->setProperty("progress", 0.3);
    screen.settle();
    QQuickItem *bar = screen.find("progress-dialog-bar");
    EXPECT_FALSE(screen.find("progress-dialog-spinner")->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("fillColor").value<QColor>(), StatusColors::light().info);
    EXPECT_NEAR(bar->findChild<QQuickItem *>(QStringLiteral("progress-fill"))->width(), 0.3 * bar->width(), 0.01);

    // Escape must leave the dialog open. Only the cancel button raises cancelled, which the scene
    // counts in root.cancels.
    screen.key(Qt::Key_Escape);
    EXPECT_TRUE(dialog->property("opened").toBool());
    screen.click(screen.find("progress-dialog-cancel"));
    EXPECT_EQ(screen.root()->property("cancels").toInt(), 1);
}

TEST(IndicatorsTest, ContentConstraintAndSectionHeader)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    ContentConstraint { objectName: "constraint"; width: parent.width; height: 100; maxWidth: 720; Item { anchors.fill: parent } }
    SectionHeader {
        objectName: "header"; y: 200; width: 300
        title: "A very long section title that cannot possibly fit into the space it has"
        action: Component { AppTextButton { objectName: "header-action"; text: "See all" } }
    }
})"),
                                {1400, 400}));
    QQuickItem *box = screen.find("content-constraint-box");
    // In the 1400-wide window the 720 maximum centres the box at (1400 − 720) / 2 = 340. At 500
    // wide the window is narrower than the maximum, so the box takes the full width from x 0.
    EXPECT_EQ(QmlScreen::sceneRect(box), QRectF(340, 0, 720, 100));
    screen.resize({500, 400});
    EXPECT_EQ(QmlScreen::sceneRect(box), QRectF(0, 0, 500, 100));

    const QRectF header = QmlScreen::sceneRect(screen.find("header"));
    const QRectF action = QmlScreen::sceneRect(screen.find("header-action"));
    // The long title must be elided (truncated) rather than push the action button outside the
    // header's 300-pixel width.
    EXPECT_LE(action.right(), header.right());
    EXPECT_GE(action.left(), header.left());
    EXPECT_TRUE(screen.find("section-header-title")->property("truncated").toBool());
}

} // namespace
} // namespace kestrova
