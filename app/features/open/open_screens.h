#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The QML of the open feature's screen of that route name, or an empty URL.
QUrl openScreen(const QString &name);

} // namespace kestrova
