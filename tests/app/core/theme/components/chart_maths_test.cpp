/*
 * Checks the plain-number geometry behind the chart components without any scene: niceTicks axis
 * steps, which category labels to show, usage colour thresholds, bar layout within the plot
 * rectangle, sparkline points and the square of the studio mark on a picture. Most tests are
 * table-driven, and each failing row prints its inputs so it can be found.
 */
#include "core/theme/app_theme.h"
#include "core/theme/components/bar_chart_painter.h"
#include "core/theme/components/chart_axes.h"
#include "core/theme/components/sparkline_painter.h"
#include "core/theme/components/studio_mark_placement.h"
#include "core/theme/components/usage_fill.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ChartMathsTest, NiceTicksCoverTheRangeInStepsOfOneTwoOrFive)
{
    struct Case {
        double min;
        double max;
        QList<double> ticks;
    };
    // Each expected list starts at or below the minimum, ends at or above the maximum and steps by
    // 1, 2 or 5 times a power of ten; for example, 0..37 steps by 10 up to 40, the first multiple
    // past 37, and 0..1284 steps by 500. The reversed row {3, 1} keeps the minimum and ignores the
    // maximum.
    for (const Case &c : std::vector<Case>{
             // An empty or reversed range gets a unit of room.
             {0, 0, {0, 0.5, 1}},
             {0, 1, {0, 0.5, 1}},
             {5, 5, {5, 5.5, 6}},
             {3, 1, {3, 3.5, 4}},
             {0, 37, {0, 10, 20, 30, 40}},
             {0, 100, {0, 50, 100}},
             {0, 1284, {0, 500, 1000, 1500}},
             // Negative values: the first tick is at or below the minimum.
             {-3, 12, {-5, 0, 5, 10, 15}},
             {-40, -10, {-40, -30, -20, -10}},
             // A residual of exactly 1, 2 or 5 keeps that factor.
             {0, 4, {0, 1, 2, 3, 4}},
             {0, 8, {0, 2, 4, 6, 8}},
             {0, 20, {0, 5, 10, 15, 20}},
             // Huge values: powers of ten beyond any integer type.
             {0, 4e12, {0, 1e12, 2e12, 3e12, 4e12}},
             {0, 4e30, {0, 1e30, 2e30, 3e30, 4e30}},
         }) {
        const QList<double> ticks = niceTicks(c.min, c.max);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.min << " " << c.max;
        // The tolerance scales with the last tick, so 4e30 allows an error of 4e18 while a 0..1
        // axis allows only 1e-12.
        for (qsizetype i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], std::abs(c.ticks.back()) * 1e-12) << c.min << " " << c.max << " #" << i;
    }
}

TEST(ChartMathsTest, NiceTicksStayFewAndOrderedWhereTheArithmeticRunsOut)
{
    // Adding 1 changes nothing at 1e20, and infinities have no steps at all.
    for (const auto &[min, max] : std::vector<std::pair<double, double>>{
             {1e20, 1e20}, {-1e300, 1e300}, {0, std::numeric_limits<double>::infinity()}, {std::nan(""), 3}}) {
        // These inputs leave no usable step, so the test asks only for 2 to 12 sorted ticks with a
        // real span.
        const QList<double> ticks = niceTicks(min, max);
        ASSERT_GE(ticks.size(), 2) << min << " " << max;
        EXPECT_LE(ticks.size(), 12) << min << " " << max;
        EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
        EXPECT_LT(ticks.front(), ticks.back());
        // Coverage of the minimum and maximum is checked only when both are finite; the infinite
        // and NaN rows need just a sane list.
        if (std::isfinite(min) && std::isfinite(max)) {
            EXPECT_LE(ticks.front(), min);
            EXPECT_GE(ticks.back(), max);
        }
    }
}

TEST(ChartMathsTest, AtMostSixCategoryLabelsEvenlyFromTheFirst)
{
    // Six or fewer categories label every index. Above six, a stride is chosen: 7 gives stride 2
    // and four labels, 13 gives stride 3 and five labels, 30 gives stride 5 and six labels. Zero
    // and negative counts label none.
    for (const auto &[count, indices] : std::vector<std::pair<int, QList<int>>>{
             {-1, {}},
             {0, {}},
             {1, {0}},
             {6, {0, 1, 2, 3, 4, 5}},
             {7, {0, 2, 4, 6}},
             {13, {0, 3, 6, 9, 12}},
             {30, {0, 5, 10, 15, 20, 25}},
         }) {
        EXPECT_EQ(bottomLabelIndices(count), indices) << count;
    }
}

TEST(ChartMathsTest, UsageFillThresholdsAreInclusive)
{
    // Both themes use the same thresholds; only the colours come from each theme.
    for (const AppTheme *theme : {&AppTheme::light(), &AppTheme::dark()}) {
        // The bands are below 0.6, from 0.6, from 0.75 and from 0.9, each boundary belonging to
        // the higher band; fractions below 0 or above 1 take the end colours.
        for (const auto &[fraction, colour] : std::vector<std::pair<double, QColor>>{
                 {-0.1, theme->status->successStrong},
                 {0.59, theme->status->successStrong},
                 {0.6, theme->status->warning},
                 {0.7499, theme->status->warning},
                 {0.75, theme->status->caution},
                 {0.9, theme->colors.error},
                 {1.3, theme->colors.error},
             }) {
            EXPECT_EQ(usageFillColor(*theme, fraction), colour) << fraction << " dark " << theme->isDark();
        }
    }
}

TEST(ChartMathsTest, BarsAreCentredInTheirSlotAndCompactBarsShrinkToFit)
{
    // The plot of a 600 x 240 chart: 48 .. 592 wide, 8 .. 216 high.
    const QRectF wide = chartPlotRect({600, 240});
    ASSERT_EQ(wide, QRectF(QPointF(48, 8), QPointF(592, 216)));

    // The third argument is the scale maximum, 40 here. Groups {10, 20} and {40} give bars, while
    // {0, −5} gives none. Each bar is 6 wide with 2 px between bars in a group, and colorIndex is
    // the bar's place in its group.
    const QList<ChartBar> bars = layoutBars({{10, 20}, {0, -5}, {40}}, wide, 40, false);
    ASSERT_EQ(bars.size(), 3); // zero and negative values leave a gap
    const double slot = wide.width() / 3;
    // 10 of 40 is 10/40 × 208 = 52 px tall, standing on the baseline at 216; the pair of bars
    // spans 6 + 2 + 6 = 14 px, centred in a slot of 544/3.
    EXPECT_EQ(bars[0].rect, QRectF(48 + (slot - 14) / 2, 216 - 52, 6, 52));
    EXPECT_EQ(bars[1].rect.left(), bars[0].rect.left() + 8);
    EXPECT_EQ(bars[1].colorIndex, 1);
    // The lone 40 is full height, 208 px from the top at 8, and is centred alone at width 6.
    EXPECT_EQ(bars[2].rect, QRectF(48 + 2 * slot + (slot - 6) / 2, 8, 6, 208));
    EXPECT_EQ(bars[2].colorIndex, 0);

    // Thirty groups of two bars in compact mode: at 600 px the bars keep width 6. At 300 px the
    // plot is 244 wide, so a slot is 244/30 ≈ 8.13 px, and 80 % of that less 2 px, halved, gives ≈
    // 2.25 px per bar. At 120 px the bars stop shrinking at 1 px.
    QList<QList<double>> month(30, QList<double>{3, 4});
    for (const auto &[width, barWidth] : std::vector<std::pair<double, double>>{
             {600, 6}, {300, (0.8 * (244.0 / 30) - 2) / 2}, {120, 1}}) {
        const QList<ChartBar> compact = layoutBars(month, chartPlotRect({width, 200}), 5, true);
        ASSERT_EQ(compact.size(), 60) << width;
        for (const ChartBar &bar : compact)
            EXPECT_NEAR(bar.rect.width(), barWidth, 1e-9) << width;
    }
    // No groups give no bars.
    EXPECT_TRUE(layoutBars({}, wide, 1, false).isEmpty());
}

TEST(ChartMathsTest, SparklinePointsSpanTheBoxAndEqualValuesLieOnTheMiddle)
{
    // Values 3..7 map from the bottom (y 32) to the top (y 0), with x spread evenly over 100 px,
    // so 5 lands at y 16.
    EXPECT_EQ(sparklinePoints({3, 7, 5}, {100, 32}), (QList<QPointF>{{0, 32}, {50, 0}, {100, 16}}));
    EXPECT_EQ(sparklinePoints({4, 4, 4}, {60, 32}), (QList<QPointF>{{0, 16}, {30, 16}, {60, 16}}));
    // Fewer than two values give no points.
    EXPECT_TRUE(sparklinePoints({4}, {60, 32}).isEmpty());
    EXPECT_TRUE(sparklinePoints({}, {60, 32}).isEmpty());
}

TEST(ChartMathsTest, StudioMarkSitsInTheCornerOfTheDrawnPicture)
{
    struct Case {
        QSizeF box;
        QSizeF picture;
        std::optional<QRectF> square;
    };
    // Both drawn pictures give a square of side 0.22 × s set 0.04 × s in from the drawn picture's
    // bottom-right corner: 165 = 0.22 × 750, and 1000 − 30 − 165 = 805 across, 875 − 30 − 165 =
    // 680 down. A zero, negative or empty picture size gives no square.
    for (const Case &c : std::vector<Case>{
             // Landscape: drawn 1000 x 750 at a top offset of 125, s = 750.
             {{1000, 1000}, {4000, 3000}, QRectF(805, 680, 165, 165)},
             // Portrait: drawn 450 x 600 with its left edge at 275, s = 450.
             {{1000, 600}, {3000, 4000}, QRectF(608, 483, 99, 99)},
             {{1000, 600}, {0, 4000}, std::nullopt},
             {{1000, 600}, {-3, 4}, std::nullopt},
             {{1000, 600}, {}, std::nullopt},
         }) {
        const auto square = studioMarkSquare(c.box, c.picture);
        ASSERT_EQ(square.has_value(), c.square.has_value()) << c.picture.width();
        if (square) {
            EXPECT_NEAR(square->x(), c.square->x(), 1e-9);
            EXPECT_NEAR(square->y(), c.square->y(), 1e-9);
            EXPECT_NEAR(square->width(), c.square->width(), 1e-9);
            EXPECT_NEAR(square->height(), c.square->height(), 1e-9);
        }
    }
}

} // namespace
} // namespace kestrova
