import QtQuick
import QtQuick.Layouts

// A vertical gap of `size`. It takes no part in the width (one pixel only so
// that positioners, which skip items without area, do not drop it).
Item {
    property real size: 0
    implicitWidth: 1
    implicitHeight: size
    Layout.preferredWidth: 0
    Layout.preferredHeight: size
    Layout.minimumHeight: size
}
