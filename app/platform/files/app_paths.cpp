/*
 * Resolves the data folder, letting KESTROVA_DATA_DIR override the system location.
 */
#include "platform/files/app_paths.h"

#include <QStandardPaths>

namespace kestrova {

QString applicationSupportDirectory()
{
    const QString overridden = qEnvironmentVariable("KESTROVA_DATA_DIR");
    // A variable that is set but empty counts as unset.
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

} // namespace kestrova
