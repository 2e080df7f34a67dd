/*
 * Reads XDG key files into a map from group name to a map from key to raw value. Parsing is
 * lenient: blank lines, comments, malformed lines and lines before any group header are skipped.
 * The first appearance of a group, and of a key within it, wins. Values stay as written until
 * stringValue, booleanValue or listValue interprets them.
 */
#include "xdg_key_file.h"

#include <QFile>

namespace kestrova::desktop_open {

// A file that cannot be opened gives none. Its bytes are decoded as UTF-8.
std::optional<XdgKeyFile> XdgKeyFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(QString::fromUtf8(file.readAll()));
}

XdgKeyFile XdgKeyFile::parse(const QString &text)
{
    XdgKeyFile keyFile;
    QHash<QString, QString> *group = nullptr;
    // Splitting on "\n" and trimming each line also strips a trailing "\r", so CRLF files parse
    // the same way.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).toString();
            // A group that appears twice keeps its first appearance.
            group = keyFile._groups.contains(name) ? nullptr : &keyFile._groups[name];
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // indexOf gives -1 when there is no "=" and 0 when the key is empty; both lines are
        // skipped.
        if (!group || equals <= 0)
            continue;
        // The key and the value are trimmed around "=", so "Name = Foo" stores key "Name" with
        // value "Foo".
        const QString key = trimmed.left(equals).trimmed().toString();
        if (!group->contains(key))
            group->insert(key, trimmed.mid(equals + 1).trimmed().toString());
    }
    return keyFile;
}

QString XdgKeyFile::value(const QString &group, const QString &key) const
{
    // A missing group yields an empty inner hash, so both a missing group and a missing key give a
    // null string.
    return _groups.value(group).value(key);
}

QString XdgKeyFile::stringValue(const QString &group, const QString &key) const
{
    const QString raw = value(group, key);
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end is kept as a literal character.
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        switch (raw[++i].unicode()) {
        case 's': text += QLatin1Char(' '); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case '\\': text += QLatin1Char('\\'); break;
        // An unknown escape keeps the backslash and its character, so "a\;b" stays "a\;b" while
        // "a\sb" becomes "a b".
        default: text += QLatin1Char('\\'), text += raw[i];
        }
    }
    return text;
}

bool XdgKeyFile::booleanValue(const QString &group, const QString &key) const
{
    // Only the exact text "true" counts; "True", "1" and an absent key are all false.
    return value(group, key) == QLatin1String("true");
}

QStringList XdgKeyFile::listValue(const QString &group, const QString &key) const
{
    // Splits the raw text, so "a;b;" gives ["a", "b"].
    return value(group, key).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace kestrova::desktop_open
