#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova::desktop_open {

// A file of the XDG "[Group]" / "Key=Value" form (desktop entries,
// mimeapps.list, mimeinfo.cache). Values are kept as written.
class XdgKeyFile {
public:
    // None when the file cannot be read.
    static std::optional<XdgKeyFile> read(const QString &path);
    static XdgKeyFile parse(const QString &text);

    // The raw value, or a null string when the key is absent.
    QString value(const QString &group, const QString &key) const;
    // A string value with the escapes \s \n \t \r \\ resolved.
    QString stringValue(const QString &group, const QString &key) const;
    bool booleanValue(const QString &group, const QString &key) const;
    // A list value: the items between ";", empty ones dropped.
    QStringList listValue(const QString &group, const QString &key) const;

private:
    QHash<QString, QHash<QString, QString>> _groups;
};

} // namespace kestrova::desktop_open
