/*
 * Drives the shared button and card QML components in an offscreen scene and checks what a user
 * would notice: the enlarged touch area of small buttons, the loading state, hover shadows, the
 * keyboard focus border and ring, card hover fills and the badge dot of a round icon button. Each
 * test loads a small QML snippet through QmlScreen, finds items by objectName and either reads
 * their properties or counts clicks through a taps property that the snippet's handlers increment
 * on the root item. Expected colours come from AppTheme::light().
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// Reads the root item's taps counter, which onClicked or onTapped in the snippets bumps by one.
int taps(QmlScreen &screen)
{
    return screen.root()->property("taps").toInt();
}

TEST(ButtonsTest, SmallButtonsTakeTapsOnAtLeast44By44)
{
    QmlScreen screen;
    // The small button is 24 × 24, under 44, and the large one is already 44 high; they sit 200 px
    // apart, so the small one's enlarged area cannot reach the large one.
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    property int taps: 0
    AppButtonBase { objectName: "small"; framed: true; x: 100; y: 100; width: 24; height: 24; onClicked: parent.taps++ }
    AppButtonBase { objectName: "large"; framed: true; x: 300; y: 100; width: 60; height: 44; onClicked: parent.taps++ }
})")));
    // Click points are relative to the small button's own top-left corner, so negative coordinates
    // lie outside its drawn box; 33 and 35 are 9 and 11 px past its right edge at 24.
    QQuickItem *small = screen.find("small");
    // The 24 x 24 box grows by 10 on every side: 9 px beyond an edge presses it, 11 px does not.
    const std::vector<std::pair<QPointF, bool>> cases{
        {{-9, 12}, true},  {{-11, 12}, false}, {{33, 12}, true},   {{35, 12}, false},
        {{12, -9}, true},  {{12, -11}, false}, {{12, 33}, true},   {{12, 35}, false},
        {{-9, -9}, true},  {{12, 12}, true},
    };
    // Each case compares the taps before and after its own click, so earlier cases do not affect
    // it, and it prints the point on failure.
    for (const auto &[point, pressed] : cases) {
        const int before = taps(screen);
        screen.click(small, point);
        EXPECT_EQ(taps(screen) - before, pressed ? 1 : 0) << point.x() << "," << point.y();
    }
    // A button of 44 or more gets no extra area.
    QQuickItem *large = screen.find("large");
    const int before = taps(screen);
    // Points one pixel left of and above the 60 × 44 button must not register a tap.
    screen.click(large, QPointF(-1, 20));
    screen.click(large, QPointF(30, -1));
    EXPECT_EQ(taps(screen), before);
    // The corner pixel (0, 0) is inside the button, which shows it still takes clicks.
    screen.click(large, QPointF(0, 0));
    EXPECT_EQ(taps(screen), before + 1);
}

TEST(ButtonsTest, ALoadingButtonShowsTheSpinnerAndHasNoActionOrShadow)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    property int taps: 0
    PrimaryButton { objectName: "primary"; x: 50; y: 50; text: "Save"; loading: true; onClicked: parent.taps++ }
    DestructiveButton { objectName: "destructive"; x: 250; y: 50; text: "Delete"; loading: true }
})")));
    QQuickItem *button = screen.find("primary");
    // The pointer hovers first, so the shadow check below covers the hovered case, in which an
    // enabled framed button would otherwise show a hero shadow.
    screen.hover(button, QPointF(10, 10));
    screen.click(button);
    EXPECT_EQ(taps(screen), 0);
    EXPECT_TRUE(button->findChild<QQuickItem *>(QStringLiteral("button-spinner"))->isVisible());
    // While loading, the shadow kind is "none" even under the pointer.
    EXPECT_EQ(button->findChild<QQuickItem *>(QStringLiteral("button-shadow"))->property("kind"), QStringLiteral("none"));

    // The destructive button keeps error / onError even while loading.
    QQuickItem *destructive = screen.find("destructive");
    EXPECT_EQ(destructive->property("effectiveFill").value<QColor>(), AppTheme::light().colors.error);
    EXPECT_EQ(destructive->property("effectiveForeground").value<QColor>(), AppTheme::light().colors.onError);

    // Clearing loading and then settling lets the bindings update before the next click, which now
    // counts and hides the spinner.
    button->setProperty("loading", false);
    screen.settle();
    screen.click(button);
    EXPECT_EQ(taps(screen), 1);
    EXPECT_FALSE(button->findChild<QQuickItem *>(QStringLiteral("button-spinner"))->isVisible());
}

TEST(ButtonsTest, HoverLiftsOnlyEnabledFramedButtons)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    SecondaryButton { objectName: "enabled"; x: 50; y: 50; text: "On" }
    SecondaryButton { objectName: "disabled"; x: 250; y: 50; text: "Off"; enabled: false }
    AppTextButton { objectName: "text"; x: 450; y: 50; text: "Text" }
})")));
    // Reads the kind string of the button-shadow child: "card" at rest and "hero" under the
    // pointer for an enabled framed button.
    auto shadowOf = [&](const char *name) {
        return screen.find(name)->findChild<QQuickItem *>(QStringLiteral("button-shadow"))->property("kind").toString();
    };
    EXPECT_EQ(shadowOf("enabled"), QStringLiteral("card"));
    screen.hover(screen.find("enabled"), QPointF(10, 10));
    EXPECT_EQ(shadowOf("enabled"), QStringLiteral("hero"));
    // This point is outside the button relative to its corner, so the hover ends and the shadow
    // drops back to "card".
    screen.hover(screen.find("enabled"), QPointF(-60, 200));
    EXPECT_EQ(shadowOf("enabled"), QStringLiteral("card"));

    // A disabled framed button reports "none" even under the pointer.
    screen.hover(screen.find("disabled"), QPointF(10, 10));
    EXPECT_EQ(shadowOf("disabled"), QStringLiteral("none"));
    // A text button never draws the frame's box or shadow.
    screen.hover(screen.find("text"), QPointF(10, 10));
    EXPECT_FALSE(screen.find("text")->findChild<QQuickItem *>(QStringLiteral("button-shadow"))->isVisible());
}

TEST(ButtonsTest, KeyboardFocusDrawsThePrimaryRing)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    PrimaryButton { objectName: "filled"; x: 50; y: 50; text: "Filled" }
    SecondaryButton { objectName: "outlined"; x: 250; y: 50; text: "Outlined" }
})")));
    // Reads the width and colour of the border grouped property of the button-fill item; that
    // group is a plain QObject, hence value<QObject *>.
    auto border = [&](const char *name) {
        auto *fill = screen.find(name)->findChild<QQuickItem *>(QStringLiteral("button-fill"));
        auto *b = fill->property("border").value<QObject *>();
        return std::make_pair(b->property("width").toReal(), b->property("color").value<QColor>());
    };
    const ColorScheme &c = AppTheme::light().colors;
    // At rest, the filled button has no border and the outlined one has a 1 px border in the
    // outline colour.
    EXPECT_EQ(border("filled").first, 0);
    EXPECT_EQ(border("outlined"), std::make_pair(qreal(1), c.outline));
    // On the filled button that border has the fill's colour: a ring just outside shows the focus.
    auto ring = [&](const char *name) {
        return screen.find(name)->findChild<QQuickItem *>(QStringLiteral("button-focus-ring"))->isVisible();
    };
    // TabFocusReason makes the focus count as keyboard focus; the second pass moves focus from the
    // filled button to the outlined one.
    for (const char *name : {"filled", "outlined"}) {
        screen.find(name)->forceActiveFocus(Qt::TabFocusReason);
        screen.settle();
        // Under keyboard focus, both buttons get a 2 px primary border, but only the filled one
        // also shows the ring.
        EXPECT_EQ(border(name), std::make_pair(qreal(2), c.primary)) << name;
        EXPECT_EQ(ring(name), std::string(name) == "filled") << name;
    }
    // Focus now sits on the outlined button, so the filled button's ring has gone again: the ring
    // follows focus.
    EXPECT_FALSE(ring("filled"));
}

TEST(ButtonsTest, CardsChangeTheirFillOnHoverOnlyWhenTappableAndUncoloured)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    property int taps: 0
    AppCard { objectName: "tappable"; x: 20; y: 20; width: 200; tappable: true; onTapped: parent.taps++; Text { text: "a" } }
    AppCard { objectName: "plain"; x: 20; y: 120; width: 200; Text { text: "b" } }
    AppCard { objectName: "coloured"; x: 20; y: 220; width: 200; tappable: true; color: "#123456"; Text { text: "c" } }
})")));
    const ColorScheme &c = AppTheme::light().colors;
    // fillColor is the colour the card actually paints; the coloured card sets color and fillColor
    // takes that value.
    auto fill = [&](const char *name) { return screen.find(name)->property("fillColor").value<QColor>(); };
    for (const char *name : {"tappable", "plain"})
        EXPECT_EQ(fill(name), c.surface);

    // Hovering a tappable card swaps surface for primaryContainer.
    screen.hover(screen.find("tappable"), QPointF(5, 5));
    EXPECT_EQ(fill("tappable"), c.primaryContainer);
    screen.hover(screen.find("plain"), QPointF(5, 5));
    // A plain card keeps surface under the pointer; moving there also ends the tappable card's
    // hover, so it returns to surface.
    EXPECT_EQ(fill("plain"), c.surface);
    EXPECT_EQ(fill("tappable"), c.surface);
    // An explicit colour stays even when a tappable card is hovered.
    screen.hover(screen.find("coloured"), QPointF(5, 5));
    EXPECT_EQ(fill("coloured"), QColor(QStringLiteral("#123456")));

    // Only the tappable card's handler increments taps, so two clicks leave a count of one.
    screen.click(screen.find("tappable"));
    screen.click(screen.find("plain"));
    EXPECT_EQ(taps(screen), 1);
}

TEST(ButtonsTest, RoundIconButtonBadgeDotSitsAtTheTopRight)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item {
    RoundIconButton { objectName: "round"; x: 40; y: 40; iconName: "notifications"; tooltip: "Alerts"; showBadge: true }
})")));
    // The dot is found by objectName over the whole scene, not looked up as a child of the button.
    QQuickItem *dot = screen.find("round-icon-button-badge-dot");
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isVisible());
    // The button is 40 wide at x = 40, and the 8 × 8 dot sits 4 px in from the top-right corner:
    // left edge 40 + 40 − 4 − 8 = 68, top 40 + 4 = 44.
    EXPECT_EQ(QmlScreen::sceneRect(dot), QRectF(40 + 40 - 4 - 8, 40 + 4, 8, 8));
    // The badge colour comes from StatusColors, not from the ColorScheme.
    EXPECT_EQ(dot->property("color").value<QColor>(), StatusColors::light().badge);
}

} // namespace
} // namespace kestrova
