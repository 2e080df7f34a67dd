#pragma once

#include "features/open/desktop_open.h"

#include <QCoroTask>
#include <QString>

namespace kestrova {

// The kind of computer, as the desktop-open plug-in names it; "unknown" when
// it cannot tell. Never fails.
QCoro::Task<QString> readDeviceModel(const DesktopOpen &desktopOpen);

// "<platform> · <model>", at most 64 characters.
QString installLabelFor(const QString &deviceModel);

} // namespace kestrova
