/*
 * Tests the theme tokens through their public accessors. It covers status and chart colour sets
 * mixing between their light and dark instances, the tone-to-colour mapping, brightness-dependent
 * colours, shadows, gradients and text styles, and whether the bundled fonts actually render.
 * Expectations are literal ARGB values or results of lerpColor, so a changed token or a changed
 * interpolation rule fails here. The two theme references are shared by the tests, and the one
 * test that alters a theme works on a copy.
 */
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_gradients.h"
#include "core/theme/app_shadows.h"
#include "core/theme/app_status_tone.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_lerp.h"
#include "core/theme/theme_access.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

namespace kestrova {
namespace {

// Read-only references to the two built-in themes. A test that needs different extensions copies a
// theme instead of touching these.
const AppTheme &light = AppTheme::light();
const AppTheme &dark = AppTheme::dark();

TEST(ThemeTokensTest, StatusColoursInterpolateChannelByChannel)
{
    // The three success channels trace as (0x12+0x4F)/2 = 48.5 → 0x30, (0x80+0xD1)/2 = 168.5 →
    // 0xA8 and (0x5A+0x9A)/2 = 122 → 0x7A.
    const StatusColors mid = StatusColors::light().lerp(&StatusColors::dark(), 0.5);
    // success 0xFF12805A -> 0xFF4FD19A: each channel halfway, truncated.
    EXPECT_EQ(mid.success, argb(0xFF30A87A));
    // Each entry pairs a pointer-to-member with a name, so the loop reaches every listed colour
    // without naming it. The name is streamed only when a check fails.
    for (const auto &entry : StatusColors::entries()) {
        const QColor a = StatusColors::light().*entry.member;
        const QColor b = StatusColors::dark().*entry.member;
        EXPECT_EQ(mid.*entry.member, lerpColor(a, b, 0.5)) << entry.name;
        // At t = 0 and t = 1 the mix must return the endpoint colours exactly, not a rounded
        // neighbour.
        EXPECT_EQ(StatusColors::light().lerp(&StatusColors::dark(), 0).*entry.member, a) << entry.name;
        EXPECT_EQ(StatusColors::light().lerp(&StatusColors::dark(), 1).*entry.member, b) << entry.name;
    }
    // Without another set of status colours the set stays as it is.
    EXPECT_EQ(StatusColors::dark().lerp(nullptr, 0.7), StatusColors::dark());
    // Pins the table at 22 entries, so adding or dropping an entry means updating this count.
    EXPECT_EQ(StatusColors::entries().size(), 22u);
}

TEST(ThemeTokensTest, FixedStatusColoursAreTheSameInBothThemes)
{
    // These colours are written literally in both sets. The 0xB3 alpha on onHeroMuted is 179/255,
    // about 70 % opacity.
    EXPECT_EQ(StatusColors::light().accent, argb(0xFF9333EA));
    EXPECT_EQ(StatusColors::dark().accent, argb(0xFF9333EA));
    for (const StatusColors *s : {&StatusColors::light(), &StatusColors::dark()}) {
        EXPECT_EQ(s->onHero, argb(0xFFFFFFFF));
        EXPECT_EQ(s->onHeroMuted, argb(0xB3FFFFFF));
    }
}

TEST(ThemeTokensTest, AThemeWithoutExtensionsReadsTheLightSets)
{
    // Copying the dark theme and clearing its optional extensions simulates a theme without them.
    // ThemeAccess then falls back to the light sets, even though the rest of the theme is dark.
    AppTheme bare = dark;
    bare.status.reset();
    bare.charts.reset();
    EXPECT_EQ(ThemeAccess::status(bare), StatusColors::light());
    EXPECT_EQ(ThemeAccess::charts(bare), AppChartColors::light());
    EXPECT_EQ(ThemeAccess::status(dark), StatusColors::dark());
}

TEST(ThemeTokensTest, TonesTakeTheirColoursFromStatusColoursExceptDanger)
{
    // Each case holds the expected foreground, background and border for one tone in the dark
    // theme. Neutral borders come from the scheme's outline, and danger takes all three from the
    // ColorScheme error colours.
    struct Case {
        AppStatusTone tone;
        QColor foreground, background, border;
    };
    const StatusColors &s = StatusColors::dark();
    const ColorScheme &c = ColorScheme::dark();
    for (const Case &k : {Case{AppStatusTone::neutral, s.neutral, s.neutralContainer, c.outline},
                          Case{AppStatusTone::success, s.success, s.successContainer, s.success},
                          Case{AppStatusTone::warning, s.warning, s.warningContainer, s.warning},
                          Case{AppStatusTone::info, s.info, s.infoContainer, s.info},
                          Case{AppStatusTone::danger, c.error, c.errorContainer, c.error},
                          Case{AppStatusTone::accent, s.accent, s.accentContainer, s.accent},
                          Case{AppStatusTone::direct, s.direct, s.directContainer, s.direct}}) {
        // The name of each tone must map back to the same tone through fromName.
        const QString name = AppStatusToneColors::name(k.tone);
        EXPECT_EQ(AppStatusToneColors::foreground(k.tone, dark), k.foreground) << name.toStdString();
        EXPECT_EQ(AppStatusToneColors::background(k.tone, dark), k.background) << name.toStdString();
        EXPECT_EQ(AppStatusToneColors::border(k.tone, dark), k.border) << name.toStdString();
        EXPECT_EQ(AppStatusToneColors::fromName(name), k.tone);
    }
    // The capitalised spelling "Danger" is not accepted by fromName.
    EXPECT_EQ(AppStatusToneColors::fromName(QStringLiteral("Danger")), std::nullopt);
}

TEST(ThemeTokensTest, BrightnessDependentColours)
{
    // Light uses opaque colours here. Dark uses translucent white: 0x47 is about 28 % alpha and
    // 0x24 about 14 %.
    EXPECT_EQ(AppColors::skeletonHighlightOf(light), argb(0xFFFFFFFF));
    EXPECT_EQ(AppColors::trackWellOf(light), argb(0xFFF0F4F8));
    EXPECT_EQ(AppColors::skeletonHighlightOf(dark), argb(0x47FFFFFF));
    EXPECT_EQ(AppColors::trackWellOf(dark), argb(0x24FFFFFF));
    // Neither scheme sets a scrim: the hover veil is black at 0.45 in both.
    for (const AppTheme *t : {&light, &dark}) {
        // The colour is compared without alpha, then alpha is checked with a tolerance. 0.45 × 255
        // = 114.75 may be stored as 114 (0.447) or 115 (0.451), and both lie within 0.003.
        EXPECT_EQ(AppColors::hoverScrimOf(*t).rgb(), QColor(Qt::black).rgb());
        EXPECT_NEAR(AppColors::hoverScrimOf(*t).alphaF(), 0.45, 0.003);
        EXPECT_EQ(AppColors::hoverOf(*t), t->colors.primaryContainer);
    }
}

TEST(ThemeTokensTest, ShadowsAndGradients)
{
    // The hero shadow does not change with brightness.
    EXPECT_EQ(AppShadows::heroOf(light), AppShadows::heroOf(dark));
    EXPECT_EQ(AppShadows::heroOf(light), (ShadowList{{argb(0x402563EB), QPointF(0, 14), 28}}));
    EXPECT_EQ(AppShadows::cardOf(light), (ShadowList{{argb(0x1413212F), QPointF(0, 4), 14}}));
    // The first layer of each dark list is black at 0x59 alpha, about 35 %.
    for (const ShadowList &list : {AppShadows::smOf(dark), AppShadows::cardOf(dark), AppShadows::toggleOf(dark)})
        EXPECT_EQ(list.front().color, argb(0x59000000));
    EXPECT_EQ(AppShadows::overlayOf(light).size(), 2);

    // Both colours of the light canvas are the same, so the gradient paints flat. In dark, the top
    // colour matches both the theme's canvas and surfaceContainerHigh.
    EXPECT_EQ(AppGradients::canvasOf(light), (AppGradient{argb(0xFFF5F8FB), argb(0xFFF5F8FB)}));
    EXPECT_EQ(AppGradients::canvasOf(dark).top, dark.canvas);
    EXPECT_EQ(AppGradients::canvasOf(dark).top, dark.colors.surfaceContainerHigh);
}

TEST(ThemeTokensTest, TextRolesAreLatoExceptThePlatformDisplayRoles)
{
    // Holds a reference to the style under test plus its expected size, weight, line height and
    // letter spacing.
    struct Role {
        const AppTextStyle &style;
        double size;
        int weight;
        double height;
        double spacing;
    };
    const AppTextTheme &t = light.text;
    // The four largest roles use weight 900 with −0.3 spacing, and the rest use 700 or 400 with no
    // spacing.
    for (const Role &r : {Role{t.displaySmall, 30, 900, 1.15, -0.3}, Role{t.headlineMedium, 24, 900, 1.2, -0.3},
                          Role{t.headlineSmall, 24, 900, 1.25, -0.3}, Role{t.titleLarge, 20, 900, 1.3, -0.3},
                          Role{t.titleMedium, 16, 700, 1.4, 0}, Role{t.titleSmall, 14, 700, 1.4, 0},
                          Role{t.bodyLarge, 14, 400, 1.5, 0}, Role{t.bodyMedium, 13, 400, 1.5, 0},
                          Role{t.bodySmall, 12, 400, 1.45, 0}, Role{t.labelLarge, 13, 700, 1.2, 0},
                          Role{t.labelMedium, 12, 700, 1.2, 0}, Role{t.labelSmall, 11, 700, 1.2, 0}}) {
        EXPECT_EQ(r.style.family, QStringLiteral("Lato"));
        EXPECT_EQ(r.style.size, r.size);
        EXPECT_EQ(r.style.weight, r.weight);
        EXPECT_DOUBLE_EQ(r.style.height, r.height);
        EXPECT_DOUBLE_EQ(r.style.letterSpacing, r.spacing);
        // No colour is set on any checked role.
        EXPECT_FALSE(r.style.color.has_value());
    }
    // These three roles are left to a family other than Lato.
    for (const AppTextStyle *unset : {&t.displayLarge, &t.displayMedium, &t.headlineLarge})
        EXPECT_NE(unset->family, QStringLiteral("Lato"));
    // Button text is 14 at weight 700.
    const AppTextStyle button = light.buttonText();
    EXPECT_EQ(button.size, 14);
    EXPECT_EQ(button.weight, 700);
    // Only titleLarge is compared across the two themes.
    EXPECT_EQ(dark.text.titleLarge, light.text.titleLarge);
}

TEST(ThemeTokensTest, ChartColoursInterpolateUpToTheShorterPalette)
{
    // Cutting the dark palette to three series makes it the shorter side. The mix keeps only as
    // many series as the shorter list.
    AppChartColors three = AppChartColors::dark();
    three.series.resize(3);
    const AppChartColors mixed = AppChartColors::light().lerp(&three, 0.5);
    ASSERT_EQ(mixed.series.size(), 3);
    // Series 0 and grid are mixed halfway between light and dark values written literally here.
    EXPECT_EQ(mixed.series[0], lerpColor(argb(0xFF0B7FC0), argb(0xFF48B3EC), 0.5));
    EXPECT_EQ(mixed.grid, lerpColor(argb(0xFFDDE4EC), argb(0xFF213041), 0.5));
    // A null partner leaves the chart set as it is.
    EXPECT_EQ(AppChartColors::light().lerp(nullptr, 0.5), AppChartColors::light());
}

TEST(ThemeTokensTest, BundledFontsRenderLatoWeightsTabularDigitsAndIconLigatures)
{
    // load returns the registered family names. The ASSERTs stop here if either family is missing,
    // since later rendering checks would be meaningless.
    const QStringList families = AppFonts::load();
    ASSERT_TRUE(families.contains(QStringLiteral("Lato")));
    ASSERT_TRUE(families.contains(QStringLiteral("Material Icons")));
    for (int weight : {400, 700, 900}) {
        const QFont font = light.text.bodyMedium.withWeight(weight).font();
        // QFontInfo reports the font that was actually matched, so this fails if Qt substitutes
        // another family or weight.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Lato"));
        EXPECT_EQ(info.weight(), weight);
        // Tabular figures: every digit has the same advance.
        const QFontMetricsF metrics(NumericStyle::tabular(light.text.bodyMedium.withWeight(weight)).font());
        for (QChar digit : QStringLiteral("1234567890"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0')));
    }
    // Icon names are ligatures: "photo_camera" shapes to one 24 px glyph, not to words.
    QFont icons(QString::fromLatin1(AppFonts::iconFamily));
    icons.setPixelSize(24);
    EXPECT_DOUBLE_EQ(QFontMetricsF(icons).horizontalAdvance(QStringLiteral("photo_camera")), 24.0);
}

} // namespace
} // namespace kestrova
