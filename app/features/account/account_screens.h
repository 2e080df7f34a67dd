#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The screen of an account route ("DeleteAccountScreen"); empty for another name.
QUrl accountScreen(const QString &name);

} // namespace kestrova
