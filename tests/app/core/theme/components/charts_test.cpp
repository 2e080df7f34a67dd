/*
 * Loads the chart QML components (line chart, bar chart, legend, usage donut and ring, sparkline)
 * into a 400 × 300 offscreen window and checks them through the painters' tick lists and the
 * pixels of a grabbed image. Pixel checks compare against the light theme's chart palette and
 * status colours with a small tolerance, because edges are antialiased. The expected coordinates
 * use the same plot geometry as the chart maths tests, where a 400 × 240 chart plots from x 48 to
 * 392 and from y 8 to 216.
 */
#include "qml_snippet.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/components/bar_chart_painter.h"
#include "core/theme/components/line_chart_painter.h"

#include <gtest/gtest.h>

#include <QImage>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

// Whether a pixel within `reach` of `at` has nearly that colour (edges are
// antialiased).
bool colourNear(const QImage &image, QPoint at, const QColor &colour, int reach = 2)
{
    // Scans a square of side 2·reach + 1 around the point, so reach 0 checks one pixel; each
    // colour channel may differ by up to 8, and alpha is ignored.
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const QColor pixel = image.pixelColor(at + QPoint(dx, dy));
            if (std::abs(pixel.red() - colour.red()) <= 8 && std::abs(pixel.green() - colour.green()) <= 8
                && std::abs(pixel.blue() - colour.blue()) <= 8)
                return true;
        }
    }
    return false;
}

const AppChartColors &lightCharts()
{
    return *AppTheme::light().charts;
}

class ChartsTest : public ::testing::Test {
protected:
    void load(const char *body)
    {
        // The QML errors are printed on failure, so a snippet that fails to load shows why.
        ASSERT_TRUE(screen.loadText(scene(body), {400, 300})) << screen.errors().toStdString();
    }
    QImage grab() { return screen.window().grabWindow(); }

    QmlScreen screen;
};

TEST_F(ChartsTest, ALineChartAxisAlwaysIncludesZeroAndASinglePointIsADotInTheMiddle)
{
    load(R"QML(
Rectangle {
    color: "white"
    AppLineChart {
        objectName: "chart"
        width: 400
        height: 240
        series: [{ points: [[5, 50]], colorIndex: 5 }]
        yLabel: value => value + " GB"
        xLabel: index => "day " + index
    }
})QML");
    auto *painter = screen.find<LineChartPainter>(QStringLiteral("line-chart-painter"));
    ASSERT_TRUE(painter);
    // A single point at 50 still gets an axis from 0, with ticks every 20 up to 60.
    EXPECT_EQ(painter->ticks(), (QList<double>{0, 20, 40, 60}));
    // The plot spans 48 .. 392; the dot of radius 3 sits on x = 220, at 50 of 60.
    const QImage image = grab();
    // 216 − 50/60 × 208 ≈ 42.7, which rounds to 43.
    const QPoint dot(220, qRound(216 - 50.0 / 60 * 208));
    // A palette of five colours draws the sixth series like the first.
    EXPECT_TRUE(colourNear(image, dot, lightCharts().series[0], 0));
    // Six pixels right of the centre is past the dot's radius of 3.
    EXPECT_FALSE(colourNear(image, dot + QPoint(6, 0), lightCharts().series[0], 0));

    // Setting series on the painter recomputes its ticks without reloading the scene; points at 40
    // and 60 keep the same axis.
    painter->setProperty("series", QVariantList{QVariantMap{
                                        {QStringLiteral("points"), QVariantList{QVariantList{0, 40}, QVariantList{1, 60}}},
                                        {QStringLiteral("colorIndex"), 1}}});
    EXPECT_EQ(painter->ticks(), (QList<double>{0, 20, 40, 60}));
    painter->setProperty("series", QVariantList{});
    // An empty series falls back to the unit axis that niceTicks gives an empty range.
    EXPECT_EQ(painter->ticks(), (QList<double>{0, 0.5, 1}));
}

TEST_F(ChartsTest, BarsTakeThePaletteColourOfTheirPlaceInTheGroupAndZeroDrawsNoBar)
{
    load(R"QML(
Rectangle {
    color: "white"
    AppBarChart {
        width: 400
        height: 240
        groups: [[40, 20], [0, 0]]
    }
})QML");
    auto *painter = screen.find<BarChartPainter>(QStringLiteral("bar-chart-painter"));
    // A maximum of 40 gives five ticks, 10 apart.
    EXPECT_EQ(painter->ticks(), (QList<double>{0, 10, 20, 30, 40}));
    // Two slots of 172 px; the first group's bars stand at 48 + (172 - 14) / 2 = 127.
    const QImage image = grab();
    // The 40 bar covers x 127..133 over the full height. The 20 bar starts 8 px to its right and
    // rises 104 px to y 112, so y 200 is inside it and y 60 is above it.
    EXPECT_TRUE(colourNear(image, QPoint(130, 150), lightCharts().series[0], 0));
    EXPECT_TRUE(colourNear(image, QPoint(138, 200), lightCharts().series[1], 0));
    EXPECT_FALSE(colourNear(image, QPoint(138, 60), lightCharts().series[1], 0));
    // The second slot spans x 220 to 392, and its zeros draw nothing, so no palette colour appears
    // anywhere on row 200.
    for (int x = 220; x < 392; ++x) {
        for (const QColor &colour : lightCharts().series)
            ASSERT_FALSE(colourNear(image, QPoint(x, 200), colour, 0)) << x;
    }

    painter->setProperty("groups", QVariantList{});
    EXPECT_EQ(painter->ticks(), (QList<double>{0, 0.5, 1}));
}

TEST_F(ChartsTest, TheLegendDotsTakeThePaletteInTurn)
{
    load(R"QML(ChartLegend { width: 400; labels: ["A", "B", "C", "D", "E", "F"] })QML");
    // Swatch indices start at 0, so the sixth label has swatch 5 and takes palette colour 0.
    EXPECT_EQ(screen.find("chart-legend-swatch-5")->property("color").value<QColor>(), lightCharts().series[0]);
    EXPECT_EQ(screen.find("chart-legend-swatch-2")->property("color").value<QColor>(), lightCharts().series[2]);
}

TEST_F(ChartsTest, RingsFillFromTwelveOClockInTheColourOfTheUsedShare)
{
    load(R"QML(
Rectangle {
    color: "white"
    UsageDonut { objectName: "over"; x: 0; size: 100; fraction: 1.3; label: "130%" }
    UsageDonut { objectName: "under"; x: 120; size: 100; fraction: -0.1 }
    UsageDonut { objectName: "quarter"; x: 240; size: 100; fraction: 0.25 }
    UsageRing { objectName: "unknown"; y: 120; icon: "storage" }
})QML");
    const AppTheme &light = AppTheme::light();
    const QColor track = AppColors::trackWellOf(light);
    const QImage image = grab();
    // The ring of a 100 px donut is 10 px wide, its middle 45 px from the centre.
    EXPECT_TRUE(colourNear(image, QPoint(50, 5), light.colors.error, 0));
    EXPECT_TRUE(colourNear(image, QPoint(5, 50), light.colors.error, 0));
    // (170, 95) is the bottom middle of the second donut; a negative fraction fills nothing and
    // leaves the track, while the donut's effective colour is still successStrong.
    EXPECT_TRUE(colourNear(image, QPoint(170, 95), track, 0));
    EXPECT_EQ(screen.find("under")->property("effectiveFill").value<QColor>(), light.status->successStrong);
    // A quarter runs from 12 to 3 o'clock, clockwise.
    EXPECT_TRUE(colourNear(image, QPoint(240 + 82, 18), light.status->successStrong, 0));
    EXPECT_TRUE(colourNear(image, QPoint(240 + 18, 18), track, 0));

    QQuickItem *unknown = screen.find("unknown");
    // A ring given no fraction shows the neutral colour on both its fill and its icon, and the
    // pixel checked on it shows only track.
    EXPECT_EQ(unknown->property("effectiveFill").value<QColor>(), light.status->neutral);
    EXPECT_EQ(screen.find("usage-ring-icon")->property("color").value<QColor>(), light.status->neutral);
    EXPECT_TRUE(colourNear(image, QPoint(22, 120 + 2), track, 0));
}

TEST_F(ChartsTest, ASparklineOfEqualValuesIsAFlatLineThroughTheMiddle)
{
    load(R"QML(
Rectangle {
    color: "white"
    Sparkline { objectName: "flat"; width: 200; values: [4, 4, 4] }
    Sparkline { objectName: "rising"; y: 40; width: 200; values: [1, 2] }
})QML");
    const QColor primary = AppTheme::light().colors.primary;
    const QImage image = grab();
    // A sparkline is 32 high by default, so equal values draw the line at y 16 and nothing near y
    // 4.
    EXPECT_EQ(screen.find("flat")->height(), 32);
    EXPECT_TRUE(colourNear(image, QPoint(100, 16), primary, 1));
    EXPECT_FALSE(colourNear(image, QPoint(100, 4), primary, 2));
    // The rising line runs from (0, 32) to (200, 0), so it crosses the middle at x 100, shifted
    // down by the item's y of 40.
    EXPECT_TRUE(colourNear(image, QPoint(100, 40 + 16), primary, 1));
}

} // namespace
} // namespace kestrova
