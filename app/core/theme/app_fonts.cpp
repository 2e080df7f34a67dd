/*
 * Registers the fonts bundled under ":/fonts/" with Qt's font database once per process and
 * returns the distinct family names that loaded.
 */
#include "core/theme/app_fonts.h"

#include "platform/logging/bug_report_log.h"

#include <QFontDatabase>

namespace kestrova {

QStringList AppFonts::load()
{
    // The lambda runs only on the first call; later calls return the same list, and a file that
    // failed is not retried.
    static const QStringList families = [] {
        QStringList loaded;
        for (const char *file : {"Lato-Regular.ttf", "Lato-Bold.ttf", "Lato-Black.ttf", "MaterialIcons-Regular.ttf"}) {
            const QString path = QStringLiteral(":/fonts/") + QString::fromLatin1(file);
            const int id = QFontDatabase::addApplicationFont(path);
            // A missing file is logged and skipped, so the list can hold fewer families.
            if (id < 0) {
                bugReportLog(QStringLiteral("theme"), LogLevel::error, QStringLiteral("font missing: ") + path);
                continue;
            }
            for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
                // Files of one family add its name only once, keeping first-seen order.
                if (!loaded.contains(family))
                    loaded.append(family);
            }
        }
        return loaded;
    }();
    return families;
}

} // namespace kestrova
