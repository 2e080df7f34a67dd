/*
 * Vets handed-over paths against the file system and derives display names and extensions from
 * them. checkIncomingFile returns at the first failed check, so a rejected path keeps readable
 * false, size zero and a default timestamp.
 */
#include "features/open/incoming_file_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova {
namespace {

const QRegularExpression &controlCharacter()
{
    static const QRegularExpression pattern(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}]"));
    return pattern;
}

const QRegularExpression &bidiControl()
{
    static const QRegularExpression pattern(QStringLiteral("[\\x{200e}\\x{200f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    return pattern;
}

QString baseNameOf(const QString &path)
{
    // Both separators are searched so Windows and Unix paths split alike. With neither present, -1
    // + 1 keeps the whole string.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

CheckedIncomingFile checkIncomingFile(const QString &path)
{
    CheckedIncomingFile checked{path};
    if (!QDir::isAbsolutePath(path) || path.contains(controlCharacter()))
        return checked;
    const QFileInfo info(path);
    if (!info.isFile())
        return checked;
    QFile file(path);
    // Opening and closing at once proves read access without keeping a handle open.
    if (!file.open(QIODevice::ReadOnly))
        return checked;
    file.close();
    checked.readable = true;
    checked.size = info.size();
    // QFileInfo gives milliseconds, and multiplying by 1000 gives the microseconds Timestamp
    // takes.
    checked.modified = Timestamp::fromMicrosSinceEpoch(info.lastModified().toMSecsSinceEpoch() * 1000);
    return checked;
}

} // namespace

QList<CheckedIncomingFile> checkIncomingFiles(const QStringList &paths)
{
    QList<CheckedIncomingFile> checked;
    for (const QString &path : paths)
        checked.append(checkIncomingFile(path));
    return checked;
}

QString incomingDisplayName(const QString &path)
{
    return baseNameOf(path).remove(bidiControl()).remove(controlCharacter());
}

QString incomingExtension(const QString &path)
{
    const QString name = baseNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Requiring dot > 0 means ".bashrc" has no extension, while "a.tar.GZ" gives "gz".
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

} // namespace kestrova
