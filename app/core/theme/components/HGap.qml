import QtQuick
import QtQuick.Layouts

// A horizontal gap of `size`. It takes no part in the height (one pixel only
// so that positioners, which skip items without area, do not drop it).
Item {
    property real size: 0
    implicitWidth: size
    implicitHeight: 1
    Layout.preferredHeight: 0
    Layout.preferredWidth: size
    Layout.minimumWidth: size
}
