/*
 * Checks the sign-in scaffold, the step indicator and the four-colour logo by loading QML scenes
 * and measuring the items they produce. loadScaffold splices caller-given attribute text into a
 * fixed scaffold with a top control, a claim panel and a one-field form, so each test varies only
 * those attributes. The layout tests resize one screen across the 1024-pixel breakpoint and
 * compare item rectangles in scene coordinates. The colour tests compare against
 * AppTheme::light(), and the logo test samples grabbed pixels.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// A scaffold with a form, a claim panel and a top control.
bool loadScaffold(QmlScreen &screen, const char *attributes, QSize size)
{
    // The attributes are pasted raw into the QML body, so they must be valid property assignments.
    // An empty string leaves every default in place.
    const bool loaded = screen.loadText(scene((std::string(R"(
AuthScaffold {
    )") + attributes + R"(
    formTop: AppText { objectName: "form-top"; text: "Top" }
    claimPanel: Rectangle { objectName: "claim-panel"; implicitHeight: 60 }
    Column {
        objectName: "form"
        AppTextField { objectName: "email"; width: parent.width; label: "Email" }
    }
})").c_str()),
                                        size);
    // Reports the QML errors as a non-fatal failure and returns false, so the caller can stop with
    // its own ASSERT.
    if (!loaded)
        ADD_FAILURE() << screen.errors().toStdString();
    return loaded;
}

class AuthScaffoldTest : public ::testing::Test {
protected:
    void load(const char *attributes, QSize size) { ASSERT_TRUE(loadScaffold(screen, attributes, size)); }
    // An item counts as shown only if it exists, is visible and overlaps a 4000-pixel square from
    // the scene origin. An item that is visible but placed at negative coordinates therefore
    // counts as hidden.
    bool shown(const char *name)
    {
        QQuickItem *item = screen.find(name);
        return item && item->isVisible() && QmlScreen::sceneRect(item).intersects(QRectF(0, 0, 4000, 4000));
    }
    QmlScreen screen;
};

TEST_F(AuthScaffoldTest, ChoosesTheTwoPartLayoutFrom1024Wide)
{
    load(R"(subtitle: "Sign in to continue")", {1024, 700});
    QQuickItem *panel = screen.find("auth-brand-panel");
    ASSERT_TRUE(panel->isVisible());
    // At 1024 wide the brand panel takes all but 480 pixels, which is 544. The 400-wide form sits
    // in the 480-pixel column to its right.
    EXPECT_EQ(panel->width(), 1024 - 480);
    QQuickItem *form = screen.find("form");
    EXPECT_EQ(form->width(), 400);
    EXPECT_GE(QmlScreen::sceneRect(form).left(), 1024 - 480);
    EXPECT_TRUE(shown("form-top"));
    // The top control must end more than 23.5 pixels above the form: a 24-pixel gap with half a
    // pixel allowed for rounding.
    EXPECT_LT(QmlScreen::sceneRect(screen.find("form-top")).bottom() + 24, QmlScreen::sceneRect(form).top() + 0.5);
    // The claim panel sits in the brand panel, at most 400 wide.
    EXPECT_TRUE(panel->isAncestorOf(screen.find("claim-panel")));
    EXPECT_EQ(screen.find("claim-panel")->width(), 400);
    // In the two-part layout the subtitle text becomes the panel's headline, so the form's own
    // subtitle is hidden.
    EXPECT_FALSE(screen.find("auth-subtitle")->isVisible());
    // The subtitle heads the panel.
    EXPECT_EQ(screen.find("auth-headline")->property("text").toString(), QStringLiteral("Sign in to continue"));

    // One pixel narrower: the single column, icon and subtitle over the form; no top.
    screen.resize({1023, 700});
    // The form keeps its 400 width, now below the claim panel and centred on 511.5 within half a
    // pixel.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(screen.find("form-top")->isVisible());
    EXPECT_TRUE(screen.find("auth-subtitle")->isVisible());
    EXPECT_EQ(form->width(), 400);
    EXPECT_GT(QmlScreen::sceneRect(form).top(), QmlScreen::sceneRect(screen.find("claim-panel")).bottom());
    EXPECT_NEAR(QmlScreen::sceneRect(form).center().x(), 1023 / 2.0, 0.5);

    screen.resize({360, 700});
    // Below 400 plus margins, the form fills the width less 48: 360 − 48 = 312.
    EXPECT_EQ(form->width(), 360 - 48);
}

TEST_F(AuthScaffoldTest, TheFormKeepsWhatWasTypedAcrossTheLayouts)
{
    load("", {1200, 700});
    QQuickItem *email = screen.find("email");
    // Focus goes to the inner field item exposed through the field property, because typed keys go
    // to the focused item.
    email->property("field").value<QQuickItem *>()->forceActiveFocus();
    screen.type(QStringLiteral("ada"));
    screen.resize({800, 700});
    screen.resize({1200, 700});
    // The same item pointer after two layout switches shows the form is moved between layouts, not
    // rebuilt. That is what keeps "ada" in the field.
    EXPECT_EQ(screen.find("email"), email);
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("ada"));
}

TEST(AuthScaffoldBrandTest, TheBrandPanelShowsItsHeadlineBodyAndFeatures)
{
    // Each case gives the scaffold attributes, the expected headline, whether the hero body shows
    // and how many feature rows are visible.
    struct Case {
        const char *attributes;
        const char *headline;
        bool body;
        int features;
    };
    // Without heroTitle the headline is this sentence, and the body stays hidden even when
    // heroBody is set. The third case shows that heroTitle wins over subtitle and lets the body
    // appear.
    const char *fallback = "Your personal cloud, self-hosted on your own hardware.";
    for (const Case &c : std::vector<Case>{
             {"", fallback, false, 0},
             {R"(heroBody: "Body without a title")", fallback, false, 0},
             {R"(heroTitle: "Title"; subtitle: "Sub"; heroBody: "Body"; heroFeatures: [])", "Title", true, 0},
             {R"(heroFeatures: [{ icon: "lock", label: "Private" }, { icon: "sync", label: "Synced" }])", fallback,
              false, 2},
         }) {
        // Each case gets its own screen at 1280 wide, above the breakpoint, so the brand panel
        // exists.
        QmlScreen screen;
        ASSERT_TRUE(loadScaffold(screen, c.attributes, {1280, 800}));
        EXPECT_EQ(screen.find("auth-headline")->property("text").toString(), QLatin1String(c.headline))
            << c.attributes;
        EXPECT_EQ(screen.find("auth-hero-body")->isVisible(), c.body) << c.attributes;
        int features = 0;
        for (QQuickItem *row : screen.findAll(QStringLiteral("auth-hero-feature")))
            features += row->isVisible() ? 1 : 0;
        EXPECT_EQ(features, c.features) << c.attributes;
    }
}

// With current 1 of three labels, step 0 is done: filled with a check mark. Step 1 is current,
// with a clear fill and a primary border and number. Step 2 is still to come, with an outline
// border and a muted number.
TEST(StepIndicatorTest, TheFullFormMarksDoneCurrentAndComingSteps)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item { StepIndicator { objectName: "steps"; labels: ["Find", "Claim", "Finish"]; current: 1 } })")));
    const AppTheme &theme = AppTheme::light();
    // Circles are found by indexed object name. Check and number are looked up inside each circle,
    // because every circle has parts with those names.
    auto circle = [&](int i) { return screen.find(QStringLiteral("step-circle-%1").arg(i)); };
    auto child = [&](int i, const char *name) {
        return circle(i)->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    auto colourOf = [](QQuickItem *item, const char *property) { return item->property(property).value<QColor>(); };
    // border is a grouped property object, so its colour takes a second property lookup.
    auto borderOf = [](QQuickItem *item) {
        return item->property("border").value<QObject *>()->property("color").value<QColor>();
    };

    EXPECT_EQ(colourOf(circle(0), "color"), theme.colors.primary);
    EXPECT_TRUE(child(0, "step-check")->isVisible());
    EXPECT_FALSE(child(0, "step-number")->isVisible());

    EXPECT_EQ(colourOf(circle(1), "color").alpha(), 0);
    EXPECT_EQ(borderOf(circle(1)), theme.colors.primary);
    EXPECT_EQ(child(1, "step-number")->property("text").toString(), QStringLiteral("2"));
    EXPECT_EQ(colourOf(child(1, "step-number"), "color"), theme.colors.primary);

    EXPECT_EQ(borderOf(circle(2)), theme.colors.outlineVariant);
    EXPECT_EQ(child(2, "step-number")->property("text").toString(), QStringLiteral("3"));
    EXPECT_EQ(colourOf(child(2, "step-number"), "color"), theme.colors.onSurfaceVariant);

    // Connector i follows step i and is primary only when step i is done. Connector 0 follows the
    // done step; connector 1 follows the current one and stays outlined.
    EXPECT_EQ(colourOf(screen.find("step-connector-0"), "color"), theme.colors.primary);
    EXPECT_EQ(colourOf(screen.find("step-connector-1"), "color"), theme.colors.outlineVariant);
    EXPECT_FALSE(screen.find("step-connector-2")->isVisible()); // none after the last step
    EXPECT_EQ(screen.find("step-label")->property("text").toString(), QStringLiteral("Claim"));

    // A step beyond the labels: all done, no label.
    screen.find("steps")->setProperty("current", 3);
    // current 3 is past the last index, 2, so all three circles are done and the label has no step
    // to show.
    screen.settle();
    EXPECT_TRUE(child(2, "step-check")->isVisible());
    EXPECT_EQ(screen.find("step-label")->property("text").toString(), QString());
}

// With current 2, bars 0 and 1 are filled; with current 0, none is. Width 308 with three bars and
// two 4-pixel gaps gives (308 − 8) / 3 = 100 per bar.
TEST(StepIndicatorTest, TheCompactFormFillsTheBarsBeforeTheCurrentStep)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Item { StepIndicator { objectName: "steps"; width: 308; compact: true; count: 3; current: 2 } })")));
    const AppTheme &theme = AppTheme::light();
    auto bar = [&](int i) { return screen.find(QStringLiteral("step-bar-%1").arg(i)); };
    for (int current : {2, 0}) {
        screen.find("steps")->setProperty("current", current);
        screen.settle();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bar(i)->property("color").value<QColor>(),
                      i < current ? theme.colors.primary : theme.colors.outlineVariant)
                << current << " " << i;
            EXPECT_EQ(bar(i)->size(), QSizeF(100, 4));
        }
    }
    // Bar 0 ends at 100 and bar 1 starts at 104, a 4-pixel gap.
    EXPECT_EQ(QmlScreen::sceneRect(bar(1)).left() - QmlScreen::sceneRect(bar(0)).right(), 4);
    EXPECT_FALSE(screen.find("step-label")->isVisible());
}

TEST(GoogleLogoTest, PaintsTheFourColourMark)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Rectangle { color: "white"; GoogleLogo { objectName: "logo"; width: 96; height: 96 } })")));
    // Only the 96 by 96 logo area is grabbed. Each sample allows a difference below 8 per channel,
    // so edge smoothing does not fail it.
    const QImage image = screen.window().grabWindow().copy(0, 0, 96, 96);
    auto near = [](QRgb pixel, QRgb expected) {
        return std::abs(qRed(pixel) - qRed(expected)) < 8 && std::abs(qGreen(pixel) - qGreen(expected)) < 8 &&
               std::abs(qBlue(pixel) - qBlue(expected)) < 8;
    };
    // Sampled in the 48-unit design square, scaled by 2.
    EXPECT_TRUE(near(image.pixel(2 * 40, 2 * 24), 0xFF4285F4));  // blue bar
    EXPECT_TRUE(near(image.pixel(2 * 24, 2 * 45), 0xFF34A853));  // green foot
    EXPECT_TRUE(near(image.pixel(2 * 3, 2 * 24), 0xFFFBBC05));   // yellow left
    EXPECT_TRUE(near(image.pixel(2 * 24, 2 * 3), 0xFFEA4335));   // red top
    EXPECT_TRUE(near(image.pixel(2 * 18, 2 * 24), 0xFFFFFFFF));  // the open middle
}

} // namespace
} // namespace kestrova
