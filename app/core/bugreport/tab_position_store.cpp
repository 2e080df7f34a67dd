/*
 * Stores the pull tab's position as raw text in a file under the support directory; read returns
 * the contents unparsed, and write only logs nothing, swallowing system errors.
 */
#include "core/bugreport/tab_position_store.h"

#include "core/bugreport/durable_file.h"

#include <QFile>
#include <QFileInfo>

#include <system_error>

namespace kestrova {

QString TabPositionStore::path() const
{
    // The directory function is called on every use, so a changed location is picked up without
    // rebuilding the store.
    return _directory() + QStringLiteral("/bugreports/tab_position");
}

std::optional<QString> TabPositionStore::read() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void TabPositionStore::write(const QString &text) const
{
    try {
        // The parent directory may not exist yet on the first write.
        createPrivateDirectory(QFileInfo(path()).absolutePath());
        writeDurableFile(path(), text.toUtf8());
    } catch (const std::system_error &) {
        // A position that cannot be kept is only a convenience lost.
    }
}

} // namespace kestrova
