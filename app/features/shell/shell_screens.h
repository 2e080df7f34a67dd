#pragma once

#include <QString>
#include <QUrl>

namespace kestrova {

// The shell's QML by name: the frame, the shell, and the placeholder and
// error pages; an empty URL for other names.
QUrl shellScreen(const QString &name);

} // namespace kestrova
