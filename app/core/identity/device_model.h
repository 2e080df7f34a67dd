#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// Asks the desktop-open plug-in for the kind of computer; none when it cannot
// tell.
using DeviceModelQuery = std::function<QCoro::Task<std::optional<QString>>()>;

// The kind of computer, as the plug-in names it; "unknown" when it cannot
// tell. Never fails.
QCoro::Task<QString> readDeviceModel(DeviceModelQuery query);

// "<platform> · <model>", at most 64 characters.
QString installLabelFor(const QString &deviceModel);

} // namespace kestrova
