/*
 * Maps a files route name to its QML screen in the module resources, accepting only two names.
 */
#include "features/files/files_screens.h"

namespace kestrova {

QUrl filesScreen(const QString &name)
{
    // Any other name, such as "Settings", yields an empty QUrl.
    if (name != QLatin1String("FilesScreen") && name != QLatin1String("NasDrivesScreen"))
        return {};
    return QUrl(QStringLiteral("qrc:/qt/qml/Kestrova/Features/files/qml/%1.qml").arg(name));
}

} // namespace kestrova
