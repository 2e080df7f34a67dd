/*
 * Checks matchLocation, which picks a route from a location's raw path segments and only then
 * percent-decodes its parameters. It also checks that the AppRoutes path builders encode ids so
 * matching returns them unchanged. A match gives the route (nullptr when none fits), its named
 * path parameters and queryValue for decoded query values.
 */
#include "core/router/app_routes.h"
#include "core/router/route_table.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct MatchCase {
    const char *location;
    const char *screen; // nullptr: nothing matches
    const char *paramName;
    const char *paramValue;
};

TEST(RouteTableTest, MatchesEveryKindOfLocationAndDecodesOnlyAfterMatching)
{
    // Matching runs on encoded segments, so "a%2Fb" is one driveId that decodes to "a/b", while a
    // raw "a/b" is two segments and matches nothing. "%2E%2E" becomes the id "..", a path without
    // its leading slash matches nothing, and a query string does not change which route matches.
    const MatchCase cases[] = {
        {"/", "DashboardScreen", nullptr, nullptr},
        {"/files?nas=n1", "NasDrivesScreen", nullptr, nullptr},
        {"/files/folder?id=f1", "FilesScreen", nullptr, nullptr},
        {"/files/browse/d1", "FilesScreen", "driveId", "d1"},
        {"/files/browse/a%2Fb", "FilesScreen", "driveId", "a/b"},
        {"/files/browse/a%3Fx%3D1%26y", "FilesScreen", "driveId", "a?x=1&y"},
        {"/media/viewer/%2E%2E", "ImageCarouselScreen", "id", ".."},
        {"/media/viewer/local:0a1b", "ImageCarouselScreen", "id", "local:0a1b"},
        {"/backups/new/albums", "AlbumPickerScreen", nullptr, nullptr},
        {"/backups/7/left-out", "LeftOutScreen", "id", "7"},
        {"/settings/admin/bugreports/42", "BugReportDetailScreen", "id", "42"},
        {"/s/tok", "ShareLandingScreen", "token", "tok"},
        {"/dev/theme-gallery", "ThemeGalleryScreen", nullptr, nullptr},
        {"/files/browse/a/b", nullptr, nullptr, nullptr},
        {"/nowhere", nullptr, nullptr, nullptr},
        {"files", nullptr, nullptr, nullptr},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.location);
        const RouteMatch match = matchLocation(QString::fromLatin1(c.location));
        if (!c.screen) {
            EXPECT_EQ(match.route, nullptr);
            continue;
        }
        ASSERT_NE(match.route, nullptr);
        EXPECT_EQ(match.route->screen, QLatin1String(c.screen));
        // Cases without a parameter check only the screen.
        if (c.paramName) {
            EXPECT_EQ(match.params.value(QLatin1String(c.paramName)), QString::fromUtf8(c.paramValue));
        }
    }
    // The query is split before decoding, so "a%26b" stays one value "a&b".
    EXPECT_EQ(matchLocation(QStringLiteral("/files?nas=a%26b")).queryValue(QStringLiteral("nas")),
              QStringLiteral("a&b"));
}

TEST(RouteTableTest, HelpersEncodeIdsSoThatTheyComeBackWhole)
{
    EXPECT_EQ(AppRoutes::filesBrowsePath(QStringLiteral("X")), QStringLiteral("/files/browse/X"));
    EXPECT_EQ(AppRoutes::filesBrowsePath(QStringLiteral("X"), QStringLiteral("Y")),
              QStringLiteral("/files/browse/X?nas=Y"));
    EXPECT_EQ(AppRoutes::mediaViewerPath(QStringLiteral("local:0a1b")), QStringLiteral("/media/viewer/local:0a1b"));

    // The id holds '/', '?', '&', '#', '=' and "..", each of which would split the path or query
    // if left unencoded.
    const QString hostile = QStringLiteral("../a/b?c=d&e#f");
    const struct {
        QString location;
        const char *screen;
    } built[] = {
        {AppRoutes::filesBrowsePath(hostile, hostile), "FilesScreen"},
        {AppRoutes::mediaViewerPath(hostile), "ImageCarouselScreen"},
        {AppRoutes::mediaVideoPath(hostile), "VideoPlayerScreen"},
        {AppRoutes::mediaAudioPath(hostile), "AudioPlayerScreen"},
        {AppRoutes::mediaPdfPath(hostile), "PdfViewerScreen"},
        {AppRoutes::mediaFolderPath(hostile), "FolderMediaScreen"},
        {AppRoutes::albumDetailPath(hostile), "AlbumDetailScreen"},
        {AppRoutes::bugReportDetailPath(hostile), "BugReportDetailScreen"},
    };
    for (const auto &b : built) {
        SCOPED_TRACE(b.location.toStdString());
        const RouteMatch match = matchLocation(b.location);
        ASSERT_NE(match.route, nullptr);
        EXPECT_EQ(match.route->screen, QLatin1String(b.screen));
        // Each of these routes has a single path parameter, so first() is the id.
        EXPECT_EQ(match.params.first(), hostile);
    }
    // Ids placed in query strings by the helpers also come back whole.
    EXPECT_EQ(matchLocation(AppRoutes::filesBrowsePath(hostile, hostile)).queryValue(QStringLiteral("nas")), hostile);
    EXPECT_EQ(matchLocation(AppRoutes::filesFolderPath(hostile)).queryValue(QStringLiteral("id")), hostile);
    EXPECT_EQ(matchLocation(AppRoutes::filesForNasPath(hostile)).queryValue(QStringLiteral("nas")), hostile);
}

} // namespace
} // namespace kestrova
