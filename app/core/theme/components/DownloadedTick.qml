import QtQuick
import Kestrova

// The mark of a file that has a copy on this device.
AppIcon {
    id: root

    name: "check_circle"
    size: 16
    color: ThemeContext.status.success
    Accessible.role: Accessible.Indicator
    Accessible.name: tip.text

    HoverHandler {
        id: hover
    }
    AppToolTip {
        id: tip
        objectName: "downloaded-tooltip"
        text: "Downloaded on this device"
        visible: hover.hovered
    }
}
