/*
 * Builds the locations of detail and browsing screens from ids, passing every id through one
 * encoder before it is placed in a path segment or a query value.
 */
#include "core/router/app_routes.h"

#include <QUrl>

namespace kestrova {
namespace {

// Everything but unreserved characters and ":" (local items are "local:<hex>"),
// and the dot too, so that ".." stays one opaque segment.
QString encodedId(const QString &id)
{
    // Example: "a/b c" becomes "a%2Fb%20c" and ".." becomes "%2E%2E", while "local:0a1b" keeps its
    // colon so the redirect's local-file rule still recognises it; route matching splits on "/"
    // before decoding, so an encoded slash stays inside one parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral(":"), QByteArrayLiteral(".")));
}

} // namespace

QString AppRoutes::filesForNasPath(const QString &nasId)
{
    return QStringLiteral("/files?nas=") + encodedId(nasId);
}

QString AppRoutes::filesBrowsePath(const QString &driveId, const std::optional<QString> &nasId)
{
    QString location = QStringLiteral("/files/browse/") + encodedId(driveId);
    // The nas query is added only when an id is given.
    if (nasId)
        location += QStringLiteral("?nas=") + encodedId(*nasId);
    return location;
}

QString AppRoutes::filesFolderPath(const QString &folderId)
{
    return QStringLiteral("/files/folder?id=") + encodedId(folderId);
}

QString AppRoutes::mediaViewerPath(const QString &id)
{
    return QStringLiteral("/media/viewer/") + encodedId(id);
}

QString AppRoutes::mediaVideoPath(const QString &id)
{
    return QStringLiteral("/media/video/") + encodedId(id);
}

QString AppRoutes::mediaAudioPath(const QString &id)
{
    return QStringLiteral("/media/audio/") + encodedId(id);
}

QString AppRoutes::mediaPdfPath(const QString &id)
{
    return QStringLiteral("/media/pdf/") + encodedId(id);
}

QString AppRoutes::mediaFolderPath(const QString &id)
{
    return QStringLiteral("/media/folders/") + encodedId(id);
}

QString AppRoutes::albumDetailPath(const QString &id)
{
    return QStringLiteral("/media/albums/") + encodedId(id);
}

QString AppRoutes::bugReportDetailPath(const QString &id)
{
    return QStringLiteral("/settings/admin/bugreports/") + encodedId(id);
}

} // namespace kestrova
