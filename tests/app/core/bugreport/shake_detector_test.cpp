/*
 * Tests the shake detector and the bug report sheet's theme. The detector turns accelerometer
 * samples, timed by a virtual clock, into peaks and calls its callback when two peaks come close
 * enough together, then rests for a while. The theme test checks that report colours follow the
 * app theme while spacing metrics stay fixed.
 */
#include "features/bugreport/bug_report_theme.h"
#include "core/bugreport/shake_detector.h"
#include "core/theme/app_theme.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

class ShakeDetectorTest : public ::testing::Test {
protected:
    // One peak: a sample above the threshold, then one at rest.
    void peakAfter(std::chrono::milliseconds pause)
    {
        clock.advance(pause);
        // 20 is above the threshold and 9.8 is at rest, so each call adds exactly one peak.
        detector.takeSample(0, 0, 20);
        detector.takeSample(0, 0, 9.8);
    }

    testing::VirtualClock clock;
    int shakes = 0;
    ShakeDetector detector{clock, [this] { ++shakes; }};
};

TEST_F(ShakeDetectorTest, TwoPeaksWithinHalfASecondOpenTheSheetOnceThenItRests)
{
    peakAfter(0ms);
    // Peaks at 0 and 400ms fall within the window and give one shake.
    peakAfter(400ms);
    EXPECT_EQ(shakes, 1);
    // Peaks at 1400 and 1500ms are close enough but come during the rest after the shake.
    peakAfter(1000ms); // cooling down
    peakAfter(100ms);
    EXPECT_EQ(shakes, 1);
    peakAfter(3000ms);
    // Peaks at 4500 and 5000ms are exactly 500ms apart and still count.
    peakAfter(500ms); // exactly the window still counts
    EXPECT_EQ(shakes, 2);
}

TEST_F(ShakeDetectorTest, SlowPeaksAndLongPushesAreNoShake)
{
    peakAfter(0ms);
    // Peaks 600ms apart are too slow; the second one starts a new window.
    peakAfter(600ms); // starts a new window
    EXPECT_EQ(shakes, 0);
    clock.advance(700ms);
    // Samples that stay above the threshold form a single peak, however many there are.
    for (int i = 0; i < 5; ++i)
        detector.takeSample(15, 0, 0); // above the threshold all along: one peak
    detector.takeSample(NAN, 0, 0);    // not a number counts as below
    EXPECT_EQ(shakes, 0);
    // This peak comes 100ms after the long one, so the pair makes a shake.
    peakAfter(100ms);
    EXPECT_EQ(shakes, 1);
}

TEST(BugReportThemeTest, FollowsTheApplicationThemeWithTheReportsOwnMetrics)
{
    const BugReportTheme light = bugReportThemeOf(AppTheme::light());
    const BugReportTheme dark = bugReportThemeOf(AppTheme::dark());
    EXPECT_EQ(light.surface, AppTheme::light().colors.surface);
    EXPECT_EQ(dark.raisedSurface, AppTheme::dark().colors.surfaceContainerHighest);
    EXPECT_EQ(dark.scrim, AppTheme::dark().colors.scrimOrBlack());
    EXPECT_NE(light.onSurface, dark.onSurface);
    // Metrics are fixed numbers that do not change with the light or dark theme.
    EXPECT_EQ((std::vector{light.gap, light.padding, light.smallRadius, light.radius, light.iconSize, light.tabWidth,
                           light.tabHeight, light.sheetMaxWidth, light.thumbnailSize}),
              (std::vector{8, 16, 6, 8, 24, 44, 18, 560, 96}));
}

} // namespace
} // namespace kestrova
