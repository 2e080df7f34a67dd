#include "linux_device_model.h"

#include <QFile>

namespace kestrova::desktop_open {
namespace {

constexpr qsizetype maxDeviceModelLength = 255;

QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(64 * 1024)).trimmed();
}

// The value of PRETTY_NAME, with the shell quoting of os-release removed.
QString prettyNameOf(const QString &osRelease)
{
    for (const QStringView line : QStringView(osRelease).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("PRETTY_NAME=")))
            continue;
        QStringView value = trimmed.mid(12);
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QString text;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                ++i;
            text += value[i];
        }
        return text.trimmed();
    }
    return {};
}

} // namespace

std::optional<std::string> readLinuxDeviceModel(const LinuxDeviceModelFiles &files)
{
    QString model = readTrimmed(files.productName);
    if (model.isEmpty())
        model = prettyNameOf(readTrimmed(files.osRelease));
    if (model.isEmpty() || model.size() > maxDeviceModelLength)
        return std::nullopt;
    return model.toStdString();
}

} // namespace kestrova::desktop_open
