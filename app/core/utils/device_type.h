#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The layout class of a window. This build never produces `mobile`: narrow
// windows count as tablets.
enum class DeviceType { mobile, tablet, desktop };

inline constexpr double desktopMinWidth = 1024;

DeviceType effectiveDeviceType(double windowWidth);

// The device-type accessors for screens, from the current window width:
// ResponsiveContext.isDesktop(Window.width).
class ResponsiveContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "mobile", "tablet" or "desktop".
    Q_INVOKABLE QString deviceType(double windowWidth) const;
    Q_INVOKABLE bool isMobile(double windowWidth) const;
    Q_INVOKABLE bool isTablet(double windowWidth) const;
    Q_INVOKABLE bool isDesktop(double windowWidth) const;
};

} // namespace kestrova
