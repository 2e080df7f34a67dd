/*
 * Holds the route table and matches locations against it. matchLocation splits off the query and
 * cuts the path into non-empty segments. It then tries each RouteDef in table order and takes the
 * first whose pattern has as many segments and equal literals, decoding the ":" segments into
 * named parameters. Branch routes carry the index of the shell branch they belong to. Extra routes
 * name the type their extra must have and the location to use without one, which
 * AppRouter::resolve checks.
 */
#include "core/router/route_table.h"

#include <QStringList>
#include <QUrl>

#include <array>
#include <vector>

namespace kestrova {
namespace {

RouteDef branchRoute(QString pattern, QString screen, QString title, int branch)
{
    return RouteDef{std::move(pattern), std::move(screen), std::move(title), branch};
}

RouteDef rootRoute(QString pattern, QString screen, QString title)
{
    return RouteDef{std::move(pattern), std::move(screen), std::move(title), std::nullopt};
}

// The type name is compared by QMetaType::fromName in AppRouter::resolve, so it must be spelled
// exactly as the type's meta-type name, namespace included.
RouteDef extraRoute(QString pattern, QString screen, QString title, const char *extraType, QString fallback)
{
    return RouteDef{std::move(pattern), std::move(screen), std::move(title), std::nullopt, extraType,
                    std::move(fallback)};
}

const std::vector<RouteDef> &allRoutes()
{
    // A function-local static, built once on first use; its elements never move, so the route
    // pointers kept in RouteMatch stay valid for the rest of the process. Branch indices 0 to 5
    // follow the order of branchRootLocation.
    static const std::vector<RouteDef> routes{
        branchRoute("/", "DashboardScreen", "Dashboard", 0),
        branchRoute("/files", "NasDrivesScreen", "NAS Servers", 1),
        branchRoute("/files/folder", "FilesScreen", "Files", 1),
        branchRoute("/files/browse/:driveId", "FilesScreen", "Drive", 1),
        branchRoute("/media", "MediaShellScreen", "Media", 2),
        branchRoute("/shared-with-me", "SharedWithMeScreen", "Shared", 3),
        branchRoute("/trash", "TrashScreen", "Trash", 4),
        branchRoute("/settings", "SettingsScreen", "Settings", 5),
        rootRoute("/splash", "SplashScreen", "Kestrova"),
        rootRoute("/settings/profile", "ProfileScreen", "Profile"),
        rootRoute("/settings/profile/delete-account", "DeleteAccountScreen", "Delete account"),
        rootRoute("/settings/encryption/phone-recovery", "E2eePhoneRecoveryScreen", "Phone recovery"),
        rootRoute("/settings/admin", "AdminPanelScreen", "Admin panel"),
        rootRoute("/settings/feature-report", "BackendFrontendReportScreen", "Feature report"),
        rootRoute("/settings/admin/backup", "BackupScreen", "Backup"),
        rootRoute("/settings/admin/reports", "ReportsScreen", "Reports"),
        rootRoute("/settings/admin/sso", "SsoAdminScreen", "Single sign-on"),
        rootRoute("/settings/admin/bugreports/:id", "BugReportDetailScreen", "Bug report"),
        rootRoute("/backups", "BackupsScreen", "Backups"),
        rootRoute("/backups/new/albums", "AlbumPickerScreen", "Albums"),
        rootRoute("/backups/new/folder", "FolderHandoffScreen", "Folder"),
        extraRoute("/backups/new/destination", "DestinationScreen", "Destination", "kestrova::BackupDraft",
                   "/backups"),
        rootRoute("/backups/:id", "BackupDetailScreen", "Backup"),
        rootRoute("/backups/:id/left-out", "LeftOutScreen", "Left out"),
        rootRoute("/backups/:id/review", "ReviewDeletedScreen", "Review"),
        rootRoute("/offline", "OfflineFilesScreen", "Offline files"),
        rootRoute("/settings/offline-retention", "OfflineRetentionScreen", "Offline retention"),
        rootRoute("/settings/sync", "SyncStatusScreen", "Folder sync"),
        rootRoute("/settings/encryption", "E2eeSetupScreen", "Encryption"),
        rootRoute("/settings/sync/pairs", "SyncPairsScreen", "Synced folders"),
        rootRoute("/dev/theme-gallery", "ThemeGalleryScreen", "Theme gallery"),
        rootRoute("/login", "LoginScreen", "Sign in"),
        rootRoute("/verify-phone", "PhoneVerificationScreen", "Verify your phone"),
        rootRoute("/otp", "OtpScreen", "Enter the code"),
        rootRoute("/profile-completion", "ProfileCompletionScreen", "Your profile"),
        rootRoute("/totp-verify", "TotpVerifyScreen", "Two-factor check"),
        rootRoute("/totp-setup", "TotpSetupScreen", "Two-factor set-up"),
        rootRoute("/discovery", "DiscoveryScreen", "Find your NAS"),
        rootRoute("/discovery/connect", "DeviceConnectScreen", "Connect"),
        rootRoute("/discovery/connect/qr-scan", "QrScanScreen", "Scan the code"),
        rootRoute("/setup/desktop", "DesktopSetupScreen", "Set up this computer"),
        rootRoute("/setup/pi", "PiSetupScreen", "Set up a Raspberry Pi"),
        rootRoute("/media/viewer/:id", "ImageCarouselScreen", "Photo"),
        rootRoute("/media/video/:id", "VideoPlayerScreen", "Video"),
        rootRoute("/media/audio/:id", "AudioPlayerScreen", "Audio"),
        rootRoute("/media/pdf/:id", "PdfViewerScreen", "Document"),
        rootRoute("/media/favourites", "FavouritesScreen", "Favourites"),
        extraRoute("/media/folders/:id", "FolderMediaScreen", "Folder", "kestrova::FolderMediaArgs", "/media"),
        rootRoute("/media/albums", "AlbumsScreen", "Albums"),
        extraRoute("/media/albums/:id", "AlbumDetailScreen", "Album", "kestrova::AlbumDetailArgs",
                   "/media/albums"),
        rootRoute("/media/map", "MapScreen", "Map"),
        rootRoute("/s/:token", "ShareLandingScreen", "Shared link"),
        rootRoute("/open/local/:token", "LocalOpenScreen", "Open"),
        rootRoute("/recovery", "RecoveryRoute", "Recovery"),
    };
    return routes;
}

QStringList segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/files/", "//files" and "/files" all give ["files"], and "/"
    // gives no segments, which fits the dashboard's pattern "/".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The decoded parameters when `segments` fit the route's pattern.
std::optional<QMap<QString, QString>> fitRoute(const RouteDef &route, const QStringList &segments)
{
    const QStringList pattern = segmentsOf(route.pattern);
    if (pattern.size() != segments.size())
        return std::nullopt;
    QMap<QString, QString> params;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i].startsWith(QLatin1Char(':'))) {
            // Decoding happens per segment after the split: "d%2F1" gives driveId "d/1" without
            // becoming two segments.
            const QString value = QUrl::fromPercentEncoding(segments[i].toUtf8());
            // A parameter that decodes to nothing does not fit.
            if (value.isEmpty())
                return std::nullopt;
            params.insert(pattern[i].mid(1), value);
        } else if (pattern[i] != segments[i]) {
            return std::nullopt;
        }
    }
    return params;
}

} // namespace

std::span<const RouteDef> routeTable()
{
    // The span views the static vector, so it never dangles.
    return allRoutes();
}

QString branchRootLocation(int branch)
{
    static const std::array<QString, shellBranchCount> roots{
        QStringLiteral("/"),      QStringLiteral("/files"), QStringLiteral("/media"), QStringLiteral("/shared-with-me"),
        QStringLiteral("/trash"), QStringLiteral("/settings")};
    // at() throws for an index outside 0 to 5; AppRouter checks a caller's index before it gets
    // here.
    return roots.at(static_cast<std::size_t>(branch));
}

QString RouteMatch::queryValue(const QString &key) const
{
    // Fully decoded; an absent key gives an empty string.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

RouteMatch matchLocation(const QString &location)
{
    RouteMatch match;
    match.location = location;
    const qsizetype mark = location.indexOf(QLatin1Char('?'));
    match.path = mark < 0 ? location : location.left(mark);
    // Example: "/files/browse/d%3A1?nas=n" has path "/files/browse/d%3A1", query nas=n and, once
    // matched below, driveId "d:1".
    if (mark >= 0)
        match.query = QUrlQuery(location.mid(mark + 1));
    // A location without a leading slash keeps a null route, which resolve turns into the "Page
    // not found" page.
    if (!match.path.startsWith(QLatin1Char('/')))
        return match;
    const QStringList segments = segmentsOf(match.path);
    for (const RouteDef &route : allRoutes()) {
        // The first fit wins, so table order decides between patterns that could fit the same
        // segments.
        if (auto params = fitRoute(route, segments)) {
            match.route = &route;
            match.params = std::move(*params);
            break;
        }
    }
    return match;
}

} // namespace kestrova
