#pragma once

#include "support/qml_screen.h"

#include <QString>

namespace kestrova::testing {

// Wraps the body of a test scene in the imports every control needs.
inline QString scene(const char *body)
{
    return QStringLiteral("import QtQuick\nimport QtQuick.Layouts\nimport Kestrova\n") + QString::fromUtf8(body);
}

} // namespace kestrova::testing
