#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The screen of a sign-in route ("LoginScreen", the two-factor, phone and
// profile steps); empty for another name.
QUrl authScreen(const QString &name);

} // namespace kestrova
