/*
 * Turns a device-model query into a display string and builds the install label from it. A query
 * that fails, gives nothing or gives an empty string yields "unknown". The label is the platform
 * name and the model joined by a middle dot, cut to 64 UTF-16 units.
 */
#include "core/identity/device_model.h"

#include "platform/environment/running_platform.h"
#include "platform/logging/ignore_failure.h"

namespace kestrova {

namespace {
constexpr qsizetype labelLimit = 64;
}

QCoro::Task<QString> readDeviceModel(DeviceModelQuery query)
{
    try {
        const auto model = co_await query();
        if (model && !model->isEmpty())
            co_return *model;
    } catch (...) {
        ignoreFailure(QStringLiteral("identity"), QStringLiteral("querying the device model"));
    }
    co_return QStringLiteral("unknown");
}

QString installLabelFor(const QString &deviceModel)
{
    QString label = runningPlatformName() + QStringLiteral(" \u00B7 ") + deviceModel;
    if (label.size() > labelLimit) {
        // Never cut a character in half: a lone surrogate is not text.
        label.truncate(label.at(labelLimit - 1).isHighSurrogate() ? labelLimit - 1 : labelLimit);
    }
    return label;
}

} // namespace kestrova
