#include "features/open/launch_guard.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace kestrova {
namespace {

const QSet<QString> &launchableExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("csv"),  QStringLiteral("log"),
        QStringLiteral("pdf"),  QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
        QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),  QStringLiteral("epub"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("bmp"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("mp3"),
        QStringLiteral("flac"), QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),
        QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("wma"),  QStringLiteral("mp4"),
        QStringLiteral("mkv"),  QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("webm"),
        QStringLiteral("m4v"),  QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("wmv")};
    return extensions;
}

// Control characters, zero-width and direction marks, embeddings and
// overrides, invisible formatting characters, the byte-order mark, the colon.
const QRegularExpression &unsafeNameCharacter()
{
    static const QRegularExpression pattern(
        QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}\\x{200b}-\\x{200f}\\x{202a}-\\x{202e}\\x{2060}-\\x{2069}\\x{feff}:]"));
    return pattern;
}

} // namespace

bool isLaunchableFileName(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(cut + 1);
    if (name.contains(unsafeNameCharacter()))
        return false;
    while (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return launchableExtensions().contains(name.mid(dot + 1).toLower());
}

bool isLaunchBlocked(const QString &url)
{
    // Fails closed: whatever this program launches is a web page or a guarded
    // local document, never a program, a script or another URL scheme's handler.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return true;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return parsed.host().isEmpty();
    if (scheme != QLatin1String("file"))
        return true;
    // Such a file URL has no path on this computer.
    if (!parsed.host().isEmpty() || parsed.hasQuery() || parsed.hasFragment())
        return true;
    return !isLaunchableFileName(parsed.toLocalFile());
}

} // namespace kestrova
