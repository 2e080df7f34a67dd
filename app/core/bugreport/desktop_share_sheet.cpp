/*
 * Opens the folder holding the bundle in the file manager. subject and text go unused; the result
 * is openUrl's success.
 */
#include "core/bugreport/desktop_share_sheet.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kestrova {

QCoro::Task<bool> DesktopShareSheet::shareFile(QString path, QString subject, QString text)
{
    Q_UNUSED(subject);
    Q_UNUSED(text);
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace kestrova
