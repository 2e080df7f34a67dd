#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The screen of a set-up route ("DesktopSetupScreen", "PiSetupScreen"); empty
// for another name.
QUrl setupScreen(const QString &name);

} // namespace kestrova
