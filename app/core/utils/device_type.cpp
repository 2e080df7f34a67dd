/*
 * Turns a window width into a layout class. Screens get that class as text and as three yes/no
 * checks, all derived from effectiveDeviceType so they always agree with one another.
 */
#include "core/utils/device_type.h"

#include <cmath>

namespace kestrova {

DeviceType effectiveDeviceType(double windowWidth)
{
    // A NaN width counts as tablet, as does anything under desktopMinWidth: 1024 gives desktop,
    // 1023.5 gives tablet.
    if (!std::isnan(windowWidth) && windowWidth >= desktopMinWidth)
        return DeviceType::desktop;
    return DeviceType::tablet;
}

QString ResponsiveContext::deviceType(double windowWidth) const
{
    // effectiveDeviceType never returns mobile, so that branch is not taken and isMobile is always
    // false here; tablet breaks out to the shared return below.
    switch (effectiveDeviceType(windowWidth)) {
    case DeviceType::mobile:
        return QStringLiteral("mobile");
    case DeviceType::desktop:
        return QStringLiteral("desktop");
    case DeviceType::tablet:
        break;
    }
    return QStringLiteral("tablet");
}

bool ResponsiveContext::isMobile(double windowWidth) const
{
    return effectiveDeviceType(windowWidth) == DeviceType::mobile;
}

bool ResponsiveContext::isTablet(double windowWidth) const
{
    return effectiveDeviceType(windowWidth) == DeviceType::tablet;
}

bool ResponsiveContext::isDesktop(double windowWidth) const
{
    return effectiveDeviceType(windowWidth) == DeviceType::desktop;
}

} // namespace kestrova
