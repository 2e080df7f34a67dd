#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The QML of the file browser's screen of that route name, or an empty URL.
QUrl filesScreen(const QString &name);

} // namespace kestrova
