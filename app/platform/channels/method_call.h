#pragma once

#include <QString>
#include <QVariant>

namespace kestrova {

// One call arriving at a channel's handler.
struct MethodCall {
    QString method;
    QVariant arguments;
};

} // namespace kestrova
